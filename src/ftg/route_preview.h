// The aircraft menu (session panel) of one flight, from which a route for it
// is built, and the pick of a join route on the map. The route builder's
// state and its ways of building are in route_builder_state.h,
// std_route_builder.h, join_builder.h and route_to_point.h. Host thread only.
#pragma once

#include <cstdint>
#include <string>

#include "ftg/route_builder_state.h"
#include "platform/gdi/wintypes.h"

class ScopeScreen;

extern std::string ftgPanelCallsign;
extern std::string ftgPanelIcao;
struct FtgMenuPos {
  int x = -1;
  int y = -1;
  int anchorTop = -1;  // the tag's top; -1 once dragged
};
extern FtgMenuPos ftgMenuPos;
extern bool ftgMenuFromTag;  // a tag function opened the menu

// ---------------------------------------------------------------- operations
// Host thread; the caller does not hold stateMutex.

// Opens the aircraft menu of the flight: selects its radar target, keeps
// callsign and airport, marks the menu open and anchors its hit rectangle
// 12 px around the target.
void OpenFtgAircraftMenu(ScopeScreen& screen, const std::string& icao, const std::string& callsign);

// Takes join candidate `candidate` as the preview's join route.
void PickJoinRoute(ScopeScreen& screen, const std::string& icao, int candidate);
