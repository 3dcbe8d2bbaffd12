/*
 * Sorts incoming command texts between the two panels and gathers the flights the traffic dots
 * mark. Texts outside the aircraft menu's prefix go to the list panel's handler. The rest are
 * tried as a menu action, then as a menu view command, and a text neither accepts closes the menu
 * and is logged.
 */
#include "ftg/views/ftg_view.h"

#include "ftg/actions/aircraft_menu_actions.h"
#include "ftg/actions/aircraft_menu_commands.h"
#include "ftg/actions/list_panel_commands.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/session/upkeep.h"
#include "ftg/views/aircraft_menu.h"
#include "state/keys.h"
#include "util/log.h"

void ResetClickAgain() { DisarmMenuClickAgain(); }

AfterCommand HandleFtgCommand(ScopeScreen& screen, const CommandCall& call) {
  const std::string menuPrefix = std::string("fam") + kKeySeparator;
  // compare() stops at the end of a short text, so one shorter than the prefix just counts as
  // different.
  if (call.text.compare(0, menuPrefix.size(), menuPrefix) != 0) return HandleFtgListCommand(screen, call);
  AfterCommand after = AfterCommand::kNoRefresh;
  const std::string action = call.text.substr(menuPrefix.size());
  // The actions first: the menu's own commands disarm a pending second click.
  if (HandleFtgMenuAction(screen, action, call.area, after)) return after;
  if (HandleFtgMenuViewCommand(screen, action, after)) return after;
  // Any other action closes the menu.
  ftgAircraftMenuOpen = false;
  WriteLogLine("screen command ignored: " + KeyForDisplay(call.text));
  return AfterCommand::kRefresh;
}

FtgDotFlights CollectFtgDotFlights() {
  FtgDotFlights flights;
  for (const auto& [key, draft] : ftgDrafts) {
    // The key "ABCD|XYZ1" gives "XYZ1"; a key without a bar is skipped.
    if (const std::size_t bar = key.find('|'); bar != std::string::npos) flights.drafts.insert(key.substr(bar + 1));
  }
  flights.previewCallsign = ftgPreviewCallsign;
  return flights;
}
