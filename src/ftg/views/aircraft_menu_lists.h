// The aircraft menu's three lists, opened beside it for choices too long
// for its rows: STANDARD ROUTES (the STD > chip), HOLDING POINTS (the ALL n >
// chip) and HANDOFF TO (HO >). At most one is drawn, twelve items at a time;
// each item is a command object "fam" 0x1F id. The pieces below are what
// the drawing works out; DrawFtgMenuList draws one list. Host thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftg/network/route_holds.h"
#include "ftg/views/aircraft_menu.h"
#include "platform/gdi/wintypes.h"
#include "state/standard_routes.h"

class ScopeScreen;

inline constexpr std::size_t kMenuListRows = 12;

// A standard route as a list line: its name, its direction when it is not
// "any", and its runways joined by "/".
std::string StdRouteLine(const FtgStandardRoute& route);

// The holding points of the route being built, the chosen one marked "> ",
// then running to the end of the route.
std::vector<MenuListItem> HoldingPointItems(const std::vector<FtgHoldCandidate>& holds, std::int32_t holdIndex);

// The other controllers at the airport to hand the flight to, or one line
// saying there is none.
std::vector<MenuListItem> HandoffItems(const std::vector<std::string>& atcs, const std::string& me);

// The standard routes that fit the flight, numbered in their colours, then
// the others under a divider.
std::vector<MenuListItem> StdRouteItems(const std::vector<const FtgStandardRoute*>& matching,
                                        const std::vector<const FtgStandardRoute*>& others);

// The part of a list shown: all of it up to twelve items, else twelve from
// `scroll`, which is kept within the list (and reset to 0 for a short one);
// a scrolled title tells which.
struct MenuListView {
  std::string title;
  std::size_t first = 0;
  std::size_t shown = 0;
  bool scrolls = false;
};
MenuListView ViewMenuList(const std::string& title, std::size_t count, std::int32_t& scroll);

// The list's rectangle beside the menu (`menu`), its top at `anchorY` when it
// fits, inside `area`.
RECT PlaceMenuList(const RECT& menu, int anchorY, int width, int height, const RECT& area);

// Draws the list `title` of `items` beside the menu and registers its items
// (not in an overlay-only pass); returns the rectangle it took. Uses and
// keeps stdListScroll.
RECT DrawFtgMenuList(ScopeScreen& screen, HDC dc, const RECT& menu, int anchorY, const std::string& title,
                     const std::vector<MenuListItem>& items);
