/*
 * Opens the FTG aircraft menu for the aircraft selected in the host. The callsign leads to an
 * airport, the airport's state is condensed into a few flags, and these decide whether the menu
 * opens and whether its handoff list opens with it. The service's state is read under stateMutex
 * in short scopes that end before the menu is touched. The menu's own variables, the drafts and
 * the window map are used without the lock, so all of this belongs on the host thread.
 */
#include "ftg/menu_tag_functions.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "ftg/aircraft_menu.h"
#include "ftg/route_builder_state.h"
#include "ftg/upkeep.h"
#include "platform/gdi/window.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"
#include "scope/screen_windows.h"
#include "state/geometry.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/product.h"
#include "util/text.h"

namespace {

bool IsOn(const std::vector<std::string>& list, const std::string& callsign) {
  return std::find(list.begin(), list.end(), callsign) != list.end();
}

// What the state says of the flight, as the two functions weigh it.
struct TagFacts {
  bool active = false;
  bool requested = false;
  // Stays true without a session, so a flight that nobody controls counts as this scope's own.
  bool mine = true;
  bool routeSent = false;
  bool handoffEitherWay = false;
  bool capable = false;
};

// Returns plain flags copied under the lock, so the caller can weigh them and write chat lines
// after it is released.
TagFacts GatherTagFacts(const std::string& icao, const std::string& callsign) {
  TagFacts f;
  std::lock_guard<std::mutex> lock(stateMutex);
  // Done before the lookup, so the airport is asked for even when no state of it has arrived and
  // the function returns early.
  ftgRequestedKeys.insert(icao);
  f.capable = ftgCapableCallsigns.count(callsign) > 0;
  const auto state = ftgStateByAirport.find(icao);
  if (state == ftgStateByAirport.end()) return f;
  f.active = IsOn(state->second.active, callsign);
  f.requested = IsOn(state->second.requests, callsign);
  const auto route = state->second.routes.find(callsign);
  // A route entry with no edges counts as not sent.
  f.routeSent = route != state->second.routes.end() && !route->second.empty();
  if (const auto session = state->second.sessions.find(callsign); session != state->second.sessions.end()) {
    f.mine = session->second.by.empty() || session->second.by == myCallsign;
    // Set for an offer by either side, since only the presence of a target is tested.
    f.handoffEitherWay = !session->second.ho.empty();
  }
  return f;
}

// The radar window under the cursor, with the cursor in its pixels.
ScopeScreen* ScreenUnderCursor(POINT& cursor) {
  if (!GetCursorPos(&cursor)) return nullptr;
  const HWND window = WindowFromPoint(cursor);
  const auto screen = screenByWindow.find(window);
  // The conversion comes last because WindowFromPoint needs screen coordinates. On success the
  // caller's cursor is in the window's pixels.
  if (screen == screenByWindow.end() || !screen->second || !ScreenToClient(window, &cursor)) return nullptr;
  return screen->second;
}

// The screen to act on: the one under the cursor, else one that drew lately.
ScopeScreen* PickActionScreen() {
  POINT cursor{0, 0};
  if (ScopeScreen* screen = ScreenUnderCursor(cursor)) return screen;
  for (const auto& [window, screen] : screenByWindow) {
    if (screen) return screen;
  }
  return nullptr;
}

void RefreshAllScreens() {
  // One screen may stand under several windows in the map; the set asks each screen for a redraw
  // once.
  std::unordered_set<ScopeScreen*> screens;
  for (const auto& [window, screen] : screenByWindow) {
    if (screen && screens.insert(screen).second) screen->RequestRefresh();
  }
}

void Tell(RevaDiridPlugIn::CPlugIn& plugin, const std::string& text) {
  plugin.DisplayUserMessage(pluginName, "", text.c_str(), true, true, false, false, false);
}

// Places the menu below the tag's item, or at the cursor for a function
// called without one, and makes the flight the menu's.
void PlaceMenu(const std::string& icao, const std::string& callsign, RECT area) {
  // An item from y 100 to 114 gives a menu at y 116, with 100 kept as the third value.
  FtgMenuPos anchor{area.left, area.bottom + 2, area.top};
  POINT cursor{0, 0};
  // An empty rectangle means there is no tag item. A cursor at y 300 then gives 312 and 288; if it
  // is over no radar window, the rectangle's values stay.
  if (!(area.right > area.left && area.bottom > area.top) && ScreenUnderCursor(cursor))
    anchor = FtgMenuPos{cursor.x, cursor.y + 12, cursor.y - 12};
  ftgPanelCallsign = callsign;
  ftgPanelIcao = icao;
  ftgMenuPos = anchor;
  ftgMenuFromTag = true;
  // The sublists and the route list were opened for the previous flight, so they are closed and
  // emptied with the change.
  ftgHandoffListOpen = ftgStdListOpen = ftgHoldListOpen = false;
  stdRouteList.clear();
}

}  // namespace

// The lock is held for the first and last searches only, not while drafts are scanned or the
// nearest airport is looked up. A flight that declined still belongs to the airport that lists it.
std::string FindFtgAirport(const std::string& callsign, const RevaDiridPlugIn::CFlightPlan& plan,
                           const RevaDiridPlugIn::CRadarTarget& target) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const auto& [icao, state] : ftgStateByAirport) {
      if (IsOn(state.active, callsign) || IsOn(state.requests, callsign) || IsOn(state.declined, callsign)) return icao;
    }
  }
  for (const auto& [key, draft] : ftgDrafts) {
    const std::size_t bar = key.find('|');
    // The whole rest of the key must match: "XXXX|ABC12" is compared from index 5, so the callsign
    // ABC1 does not find it.
    if (bar != std::string::npos && key.compare(bar + 1, std::string::npos, callsign) == 0) return key.substr(0, bar);
  }
  if (target.IsValid() && target.GetPosition().IsValid()) {
    const RevaDiridPlugIn::CPosition at = target.GetPosition().GetPosition();
    const std::string nearest = FindNearestAirport(at.m_Latitude, at.m_Longitude);
    if (!nearest.empty()) return nearest;
  }
  if (!plan.IsValid()) return "";
  const RevaDiridPlugIn::CFlightPlanData data = plan.GetFlightPlanData();
  std::lock_guard<std::mutex> lock(stateMutex);
  // The origin is tried first and wins when both airports are active.
  for (const char* code : {data.GetOrigin(), data.GetDestination()}) {
    const std::string airport = TrimBlanks(code ? code : "");
    if (!airport.empty() && IsOn(activeAirports, airport)) return airport;
  }
  return "";
}

void OpenFtgMenuFromTag(RevaDiridPlugIn::CPlugIn& plugin, int functionId, RECT area) {
  const RevaDiridPlugIn::CFlightPlan plan = plugin.FlightPlanSelectASEL();
  const RevaDiridPlugIn::CRadarTarget target = plugin.RadarTargetSelectASEL();
  const char* name = plan.IsValid() ? plan.GetCallsign() : target.IsValid() ? target.GetCallsign() : nullptr;
  const std::string callsign = name ? name : "";
  if (callsign.empty()) {
    Tell(plugin, "FTG: no aircraft selected");
    return;
  }
  const std::string icao = FindFtgAirport(callsign, plan, target);
  if (icao.empty()) {
    Tell(plugin, "FTG: " + callsign + " is not at an active airport");
    return;
  }
  const TagFacts facts = GatherTagFacts(icao, callsign);
  const bool draftExists = ftgDrafts.count(icao + "|" + callsign) > 0;
  // The two refusals above leave the menu where it was; from here on the menu belongs to this
  // flight, whatever follows.
  PlaceMenu(icao, callsign, area);
  // Only the existence of a screen matters here; the redraw below goes to all of them.
  if (!PickActionScreen()) {
    Tell(plugin, "FTG: no radar screen to act on");
    return;
  }
  // One of the four is enough: a flight that is not capable but has a draft still gets its menu.
  if (!facts.capable && !facts.active && !facts.requested && !draftExists) {
    WriteLogLine("ftg list: " + callsign + " @ " + icao + " is not FTG-capable - fn " + std::to_string(functionId) +
                 " ignored");
    return;
  }
  // No branch returns, so the menu opens in each case. When another controller has the flight, or
  // a handoff is already offered, it opens without the list and without a chat line.
  if (functionId == kFtgHandoffMenuFunction) {
    if (!facts.active) {
      Tell(plugin, "FTG: " + callsign + " - no FTG session to hand off");
    } else if (facts.mine && IsFtgDraftUnsent(icao + "|" + callsign) && !facts.routeSent) {
      Tell(plugin, "FTG: " + callsign + " - send the draft first - it lives only on this scope");
    } else if (facts.mine && !facts.handoffEitherWay) {
      ftgHandoffListOpen = true;
    }
  }
  ftgAircraftMenuOpen = true;
  RefreshAllScreens();
}
