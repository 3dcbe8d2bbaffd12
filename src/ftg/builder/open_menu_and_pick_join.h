// The aircraft menu (session panel) of one flight, from which a route for it
// is built, opened on its flight (menu_flight.h), and the pick of a join
// route on the map. The route builder's state and its ways of building are
// in route_builder_state.h, std_route_builder.h, std_route_preview.h,
// join_builder.h and route_to_point.h. Host thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ftg/builder/route_builder_state.h"
#include "ftg/session/menu_flight.h"
#include "platform/gdi/wintypes.h"

class ScopeScreen;


// ---------------------------------------------------------------- operations
// Host thread; the caller does not hold stateMutex.

// Opens the aircraft menu of the flight. The menu's own flight opens where
// it stands; another flight's is anchored 12 px beside its radar target and
// no longer counts as placed by a tag function.
void OpenFtgAircraftMenu(ScopeScreen& screen, const std::string& icao, const std::string& callsign);

// Takes join candidate `candidate`: the way in of the standard route being
// built for the airport, or else the preview route itself. Nothing when the
// runway data changed (the note says so); all candidates go when the
// network was published anew since they were offered.
void PickJoinRoute(ScopeScreen& screen, const std::string& icao, int candidate);
