// Standard routes for a flight on the radar screen: the list of the routes
// that fit it, the selection of one, its holding points and the preview
// composed from its join and end (std_route_composition.h), all on the route
// builder's state (route_builder_state.h) and the screen's copies of the
// networks and standard routes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftg/builder/route_builder_state.h"
#include "ftg/network/std_route_composition.h"

class ScopeScreen;

inline constexpr const char* kNetworkDownloading = "Network still downloading - try again";
inline constexpr const char* kStdRoutesNotLoaded = "Standard routes not loaded for this network yet - try again";
inline constexpr const char* kNetworkChangedNotice = "FTG: the taxi network changed - pick the standard route again";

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

// ChooseHolds on the route being built.
void RefreshHoldChoices(ScopeScreen& screen);

// Recomposes the preview of the route being built from its join and end.
// Runway data changed since the route was selected empties the preview with
// the flight's note; a republished network drops the route, its candidates
// and its preview with a chat notice.
void ComposeStdRoutePreview(ScopeScreen& screen);

// MarkNetworkNode on the build's marked nodes.
void AddMarkedNode(const TaxiNetwork& network, const std::string& node);
