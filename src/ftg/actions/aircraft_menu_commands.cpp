/*
 * Runs the menu's view commands by changing shared overlay flags and the scroll position. The
 * handler closes the menu, disarms any pending second click, matches the action and reopens the
 * menu, except after "close". ToggleList leaves at most one of the three lists showing.
 */
#include "ftg/actions/aircraft_menu_commands.h"

#include <algorithm>
#include <cstdint>

#include "ftg/actions/click_again.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/builder/std_route_builder.h"
#include "ftg/session/menu_flight.h"
#include "scope/ftg_overlay.h"

namespace {

enum class MenuList { kStandardRoutes, kHoldingPoints, kHandoff };

bool& OpenFlag(MenuList list) {
  switch (list) {
    case MenuList::kHoldingPoints: return ftgHoldListOpen;
    case MenuList::kHandoff: return ftgHandoffListOpen;
    case MenuList::kStandardRoutes: break;
  }
  return ftgStdListOpen;
}

// Shows the list, the other two hidden, or hides it; back to its top.
bool ToggleList(MenuList list) {
  const bool open = !OpenFlag(list);
  // The new state was worked out above because this line clears it. With the handoff list open, a
  // click for holding points clears all three, then opens that one.
  ftgStdListOpen = ftgHoldListOpen = ftgHandoffListOpen = false;
  OpenFlag(list) = open;
  stdListScroll = 0;
  return open;
}

}  // namespace

bool HandleFtgMenuViewCommand(ScopeScreen& screen, const std::string& action, AfterCommand& after) {
  const bool wasOpen = ftgAircraftMenuOpen;
  ftgAircraftMenuOpen = false;
  after = AfterCommand::kRefresh;
  if (action == "close") {
    DisarmClickAgain();
    return true;
  }
  DisarmClickAgain();
  if (action == "std") {
    if (ToggleList(MenuList::kStandardRoutes)) ListStdRoutesForFlight(screen, ftgPanelIcao, ftgPanelCallsign);
    else stdRouteList.clear();
  } else if (action == "stdhpick") {
    ToggleList(MenuList::kHoldingPoints);
  } else if (action == "hopick") {
    ToggleList(MenuList::kHandoff);
  } else if (action == "hoback") {
    ftgHandoffListOpen = false;
  } else if (action == "stdback") {
    ftgStdListOpen = ftgHoldListOpen = false;
    stdRouteList.clear();
  } else if (action == "stdup") {
    // Stops at the top: from 3 it goes to 0, not -1.
    stdListScroll = std::max(0, stdListScroll - 4);
  } else if (action == "stddn") {
    // The list keeps it within its items when drawn.
    if (stdListScroll < INT32_MAX - 4) stdListScroll += 4;
  } else {
    // The flag was cleared before the action was matched, so an unknown action has to put it back.
    ftgAircraftMenuOpen = wasOpen;
    return false;
  }
  ftgAircraftMenuOpen = true;
  return true;
}
