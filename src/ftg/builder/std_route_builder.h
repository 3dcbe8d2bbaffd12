// Standard routes for a flight on the radar screen: the list of the routes
// that fit it and the selection of one, which lays it on the screen's copy of
// the network, offers the ways in (join_builder.h) and composes its first
// preview (std_route_preview.h), all on the route builder's state
// (route_builder_state.h).
#pragma once

#include <cstdint>
#include <string>

#include "ftg/builder/std_route_preview.h"

class ScopeScreen;

inline constexpr const char* kStdRoutesNotLoaded = "Standard routes not loaded for this network yet - try again";

// ---------------------------------------------------------------- operations
// Host thread; the caller does not hold stateMutex.

// Fills stdRouteList with the routes of the screen's copy of the airport's
// set that fit the flight, numbered and coloured in set order. Empty when
// the runway data, the network or a set made for it are missing.
void ListStdRoutesForFlight(ScopeScreen& screen, const std::string& icao, const std::string& callsign);

// Starts building route `routeId` for the flight from a clean state and
// composes its first preview; a failure leaves no route being built and says
// why in the flight's note.
void SelectStdRoute(ScopeScreen& screen, const std::string& icao, const std::string& callsign, std::int32_t routeId);
