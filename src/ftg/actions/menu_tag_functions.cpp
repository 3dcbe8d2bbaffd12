/*
 * Turns a tag function pressed on the selected aircraft into one decision and carries that
 * decision out. OnFtgTagFunction resolves the callsign and airport, copies the flight's facts out
 * of the shared state, points the aircraft menu at the flight, and lets DecideFtgFunction choose
 * from the facts alone. Menu and list decisions then go through HandleScreenCommand as command
 * text. PlaceMenu must run before that, because "fam" commands carry no flight in their text. The
 * End popup spans two calls, with its flight kept in ftgEndCallsign and ftgEndIcao between them.
 * stateMutex is held only for short lookups, never across a screen command.
 */
#include "ftg/actions/menu_tag_functions.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "ftg/actions/click_again.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/session/upkeep.h"
#include "platform/gdi/window.h"
#include "scope/ftg_overlay.h"
#include "scope/live_screens.h"
#include "scope/scope_screen.h"
#include "scope/screen_commands.h"
#include "scope/screen_windows.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/product.h"
#include "util/text.h"

namespace {

using Kind = FtgFunctionDecision::Kind;

bool IsOn(const std::vector<std::string>& list, const std::string& callsign) {
  return std::find(list.begin(), list.end(), callsign) != list.end();
}

// The flight whose End popup is open, until its answer arrives.
std::string ftgEndCallsign;
// Written together with ftgEndCallsign when the popup opens. OnFtgTagFunction accepts an answer
// only while both are non-empty, and opening another popup overwrites the pair.
std::string ftgEndIcao;

// Copies what the decision needs while holding stateMutex, so the decision itself runs without the
// lock. An airport with no FTG state, or a flight with no session, keeps the defaults, notably
// mine = true.
FtgFlightFacts GatherFacts(const std::string& icao, const std::string& callsign) {
  FtgFlightFacts f;
  const std::string key = icao + "|" + callsign;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    f.me = myCallsign;
    f.capable = ftgCapableCallsigns.count(callsign) > 0;
    const auto network = taxiNetworks.find(icao);
    // Only an entry that says so counts as unavailable. An airport with no entry in taxiNetworks
    // is not refused on this ground.
    f.networkUnavailable = network != taxiNetworks.end() && !network->second.available;
    if (const auto state = ftgStateByAirport.find(icao); state != ftgStateByAirport.end()) {
      const FtgServerState& s = state->second;
      f.active = IsOn(s.active, callsign);
      f.requested = IsOn(s.requests, callsign);
      const auto route = s.routes.find(callsign);
      // An entry with an empty route counts as no route sent.
      f.routeSent = route != s.routes.end() && !route->second.empty();
      if (const auto by = s.reqBy.find(callsign); by != s.reqBy.end()) f.requester = by->second;
      if (const auto session = s.sessions.find(callsign); session != s.sessions.end()) {
        const FtgSession& n = session->second;
        f.by = n.by;
        f.mine = n.by.empty() || n.by == myCallsign;
        f.stopped = !n.stop.empty();
        // The non-empty test matters while myCallsign is empty: without it, a session with no
        // handoff would compare "" with "" and look like one offered to this controller.
        f.handoffToMe = n.ho == myCallsign && !n.ho.empty();
        f.handoffToOther = !n.ho.empty() && n.ho != myCallsign;
        f.orphan = n.orphan;
      }
    }
  }
  f.draftExists = ftgDrafts.count(key) > 0;
  f.draftWaiting = IsFtgDraftUnsent(key);
  f.editingThis = (ftgRouteBuildMode || ftgPreviewShown) && ftgPreviewCallsign == callsign && ftgPreviewIcao == icao;
  // This is not tied to the flight: the edges may belong to another one's preview.
  // DecideFtgFunction therefore reads it only together with editingThis.
  f.previewHasEdges = !ftgPreviewEdges.ids.empty();
  return f;
}

// The screen of the radar window under the cursor, and that window; null
// when the cursor is over no radar window.
ScopeScreen* ScreenUnderCursor(POINT& cursor, HWND& window) {
  // `window` is written before the lookup, so it names a radar window only when the result is not
  // null.
  if (!GetCursorPos(&cursor)) return nullptr;
  window = WindowFromPoint(cursor);
  const auto screen = screenByWindow.find(window);
  return screen == screenByWindow.end() ? nullptr : screen->second;
}

void Tell(RevaDiridPlugIn::CPlugIn& plugin, const std::string& text) {
  plugin.DisplayUserMessage(pluginName, "", text.c_str(), true, true, false, false, false);
}

// Places the menu below the tag's item, or at the cursor for a function
// called without one, and makes the flight the menu's, its lists closed.
void PlaceMenu(const std::string& icao, const std::string& callsign, RECT area) {
  // An item spanning x 100 to 160 and y 200 to 215 gives x 100, y 217 and the item's top, 200, as
  // the third value.
  FtgMenuPos anchor{area.left, area.bottom + 2, area.top};
  POINT cursor{0, 0};
  HWND window = nullptr;
  // An empty rectangle means there is no tag item. The cursor comes in screen coordinates and must
  // be converted to the window's own. With a converted y of 300 the anchor gets 312 and 288. If no
  // radar window is under the cursor or the conversion fails, the rectangle's values stay.
  if (!(area.right > area.left && area.bottom > area.top) && ScreenUnderCursor(cursor, window) &&
      ScreenToClient(window, &cursor))
    anchor = FtgMenuPos{cursor.x, cursor.y + 12, cursor.y - 12};
  ftgPanelCallsign = callsign;
  ftgPanelIcao = icao;
  ftgMenuPos = anchor;
  ftgMenuFromTag = true;
  // The handoff decision opens its list again afterwards, so this reset has to come before the
  // decision is carried out.
  ftgHandoffListOpen = ftgStdListOpen = ftgHoldListOpen = false;
  stdRouteList.clear();
}

FtgFunctionDecision Refuse(std::string reason, bool openMenuToo = false) {
  return {Kind::kRefuse, std::move(reason), openMenuToo};
}
FtgFunctionDecision Menu(const char* command) { return {Kind::kMenuCommand, command, false}; }
// Unlike a menu command, a list command is sent with the ICAO and callsign appended, so it names
// its flight itself.
FtgFunctionDecision List(const char* command) { return {Kind::kListCommand, command, false}; }

// A pilot client without FTG: functions that would start something for it
// are dropped.
bool IgnoredWithoutCapability(int id, const FtgFlightFacts& f) {
  // The menus stay reachable while a session, request or draft exists, and sending stays reachable
  // while a session is active. Ids not named here go on to their own checks.
  if (f.capable) return false;
  if (id == kFtgMenuFunction || id == kFtgHandoffMenuFunction) return f.NothingGoingOn();
  if (id >= 7124 && id <= 7127) return true;
  return id == 7129 && !f.active;
}

// Stop, go, and both: only on this controller's running session.
std::optional<FtgFunctionDecision> StopGoRefusal(const FtgFlightFacts& f, const std::string& controlledBy) {
  // The order picks the most useful reason. A session offered to this controller still has the
  // other one in `by`, so the handoff test must come before the ownership tests, or the answer
  // would be "controlled by" instead of "accept the handoff first".
  if (!f.active) return Refuse("no FTG session");
  if (f.handoffToMe) return Refuse("accept the handoff first");
  if (f.orphan && !f.mine) return Refuse("adopt it first");
  if (!f.orphan && !f.mine) return Refuse(controlledBy);
  return std::nullopt;
}

// The End popup's answer.
void AnswerEndPopup(const std::string& item) {
  if (item == "Keep") return;
  ScopeScreen* screen = PickActionScreen();
  if (!screen) return;
  // Another tag function may have moved the menu to a different flight while the popup was open,
  // so the popup's own flight is put back before the command runs.
  ftgPanelCallsign = ftgEndCallsign;
  ftgPanelIcao = ftgEndIcao;
  // Only "End FTG" and "Withdraw request" can get here. For ABC123 at EDDF the first gives fpterm,
  // EDDF and ABC123 joined by kKeySeparator, the second fam and cancel.
  const std::string command = item == "End FTG" ? "fpterm" + std::string(1, kKeySeparator) + ftgEndIcao +
                                                      std::string(1, kKeySeparator) + ftgEndCallsign
                                                : "fam" + std::string(1, kKeySeparator) + "cancel";
  // The popup asked already: the menu's cancel must not ask for a second click.
  if (item != "End FTG") ArmClickAgain(FtgClickAgain{"cancel", ftgEndCallsign, ftgEndIcao, NowSeconds()});
  HandleScreenCommand(*screen, command, RECT{0, 0, 0, 0}, POINT{0, 0});
  RefreshAllScreens();
}

void OpenEndPopup(RevaDiridPlugIn::CPlugIn& plugin, const std::string& icao, const std::string& callsign, bool active,
                  RECT area) {
  ftgEndCallsign = callsign;
  ftgEndIcao = icao;
  plugin.OpenPopupList(area, ("FTG " + callsign).c_str(), 1);
  // Both elements carry kFtgEndFunction, so the choice returns through OnFtgTagFunction as that id
  // with the element's text. The texts must stay equal to those compared there and in
  // AnswerEndPopup.
  plugin.AddPopupListElement(active ? "End FTG" : "Withdraw request", "", kFtgEndFunction, false, 2, false, false);
  plugin.AddPopupListElement("Keep", "", kFtgEndFunction, true, 2, false, false);
}

}  // namespace

FtgFunctionDecision DecideFtgFunction(int id, const FtgFlightFacts& f) {
  // Showing or hiding depends on neither capability nor network, so it is settled before both
  // checks.
  if (id == kFtgShowHideFunction) return {Kind::kToggleShown, "", false};
  if (IgnoredWithoutCapability(id, f)) return {};
  // Nothing can be started where no network is published; the menus open
  // (and say so), and a flight already in FTG there stays reachable.
  if (id >= 7124 && id <= 7127 && f.networkUnavailable && f.NothingGoingOn())
    return Refuse("FTG is not available here - no published taxi network");
  // Used only where `mine` is false, which implies a non-empty `by`, so the text does not end
  // without a name.
  const std::string controlledBy = "controlled by " + f.by;
  switch (id) {
    case kFtgMenuFunction:
      return {Kind::kOpenMenu, "", false};
    case kFtgHandoffMenuFunction:
      if (!f.active) return Refuse("no FTG session to hand off", true);
      if (f.mine && f.draftWaiting && !f.routeSent) return Refuse("send the draft first - it lives only on this scope");
      // Only an own session with no handoff pending gets the HANDOFF TO list. Any other active
      // session that passed the draft check opens the plain menu.
      if (f.mine && !f.handoffToMe && !f.handoffToOther) return {Kind::kHandoffMenu, "", false};
      return {Kind::kOpenMenu, "", false};
    case 7124:
      if (f.active) return Refuse("FTG is already active - use End");
      // A request with no recorded requester passes, as does one of this controller's own;
      // pressing the function again then cancels it.
      if (f.requested && !f.requester.empty() && f.requester != f.me) return Refuse("requested by " + f.requester);
      return Menu(f.requested ? "cancel" : "request");
    case 7125:
      // Both refusals apply only to an active session. Before the pilot accepts, a route can
      // already be prepared as a draft.
      if (f.active && f.routeSent) return Refuse("a route is already sent - clear it first");
      if (f.active && !f.mine) return Refuse(controlledBy);
      return Menu("std");
    case 7126:
    case 7127:
      if (f.active && f.routeSent) return Refuse("a route is already sent - edit or clear it");
      if (f.active && !f.mine) return Refuse(controlledBy);
      return Menu(id == 7126 ? "route" : "step");
    case 7128:
      if (f.active && f.routeSent) return f.mine ? Menu("modify") : Refuse(controlledBy);
      return f.draftExists ? Menu("dedit") : Refuse("nothing to edit - no route and no draft");
    case 7129:
      if (f.active && !f.mine) return Refuse(controlledBy);
      // A route being drawn for this flight goes first, even when a stored draft exists. The draft
      // checks below matter only when there is no such preview with edges.
      if (f.editingThis && f.previewHasEdges) return Menu("confirm");
      if (!f.draftExists) return Refuse("nothing to send - draw a route first");
      if (!f.draftWaiting) return Refuse("already sending");
      if (!f.active) return Refuse("draft parked - the pilot has not accepted yet");
      return Menu("dconfirm");
    case 7130:
      if (f.editingThis) return Menu("discard");
      if (!f.draftExists) return Refuse("nothing to discard");
      if (!f.draftWaiting) return Refuse("already sending");
      return Menu("dclear");
    case 7131:
    case 7132:
    case 7133: {
      if (const auto refusal = StopGoRefusal(f, controlledBy)) return *refusal;
      // 7131 toggles by the present state, while 7132 and 7133 work in one direction and refuse
      // when the session is already in that state.
      if (id == 7131) return List(f.stopped ? "fpgo" : "fpstop");
      if (id == 7132) return f.stopped ? Refuse("already stopped") : List("fpstop");
      return f.stopped ? List("fpgo") : Refuse("not stopped");
    }
    case 7134:
      // A stop alone is enough to clear, even when no route was sent.
      if (f.active && (f.routeSent || f.stopped)) return f.mine ? Menu("clear") : Refuse(controlledBy);
      return Refuse("no route to clear");
    case kFtgEndFunction:
      if (f.active && !f.mine) return Refuse(controlledBy + " - only its controller can END it");
      if (!f.active && !f.requested) return Refuse("no FTG session");
      return {Kind::kEndPopup, "", false};
    case 7136:
      return f.active && f.orphan ? Menu("adopt") : Refuse("nothing to adopt");
    case 7137:
      return f.handoffToMe ? Menu("hoacc") : Refuse("no handoff offered to you");
    case 7138:
      return f.handoffToMe ? Menu("horej") : Refuse("no handoff offered to you");
    case kFtgLastFunction:
      return f.handoffToOther && f.mine ? Menu("hocancel") : Refuse("no pending handoff of yours");
    default:
      return {};
  }
}

std::string FindFtgAirport(const std::string& callsign, const RevaDiridPlugIn::CFlightPlan& plan,
                           const RevaDiridPlugIn::CRadarTarget& target) {
  {
    // The lock is released before the draft and position lookups and taken again for
    // activeAirports. A caller already holding it would lock a std::mutex twice on one thread.
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const auto& [icao, state] : ftgStateByAirport) {
      if (IsOn(state.active, callsign) || IsOn(state.requests, callsign) || IsOn(state.declined, callsign)) return icao;
    }
  }
  for (const auto& [key, draft] : ftgDrafts) {
    // With the key "EDDF|ABC123" the bar is at 4, the text from 5 on must equal the whole
    // callsign, and "EDDF" is returned. So ABC12 does not match ABC123.
    const std::size_t bar = key.find('|');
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
  for (const char* code : {data.GetOrigin(), data.GetDestination()}) {
    // A null code is treated as blank, and a blank one is skipped. Origin is tried before
    // destination.
    const std::string airport = TrimBlanks(code ? code : "");
    if (!airport.empty() && IsOn(activeAirports, airport)) return airport;
  }
  return "";
}

ScopeScreen* PickActionScreen() {
  POINT cursor{0, 0};
  HWND window = nullptr;
  if (ScopeScreen* screen = ScreenUnderCursor(cursor, window)) return screen;
  for (ScopeScreen* screen : LiveScreens()) {
    if (screen) return screen;
  }
  return nullptr;
}

void RefreshAllScreens() {
  for (ScopeScreen* screen : LiveScreens()) {
    if (screen) screen->RequestRefresh();
  }
}

void RefuseFtgFunction(RevaDiridPlugIn::CPlugIn& plugin, const std::string& callsign, const std::string& reason) {
  Tell(plugin, "FTG: " + callsign + " - " + reason);
}

void OnFtgTagFunction(RevaDiridPlugIn::CPlugIn& plugin, int functionId, const std::string& item, RECT area) {
  // The answer is recognised by its text before the selection is read, since another aircraft may
  // be selected by now. A first press of 7135 brings other text and falls through to the normal
  // path.
  if (functionId == kFtgEndFunction && (item == "End FTG" || item == "Withdraw request" || item == "Keep") &&
      !ftgEndCallsign.empty() && !ftgEndIcao.empty()) {
    AnswerEndPopup(item);
    return;
  }
  const RevaDiridPlugIn::CFlightPlan plan = plugin.FlightPlanSelectASEL();
  const RevaDiridPlugIn::CRadarTarget target = plugin.RadarTargetSelectASEL();
  const char* name = plan.IsValid() ? plan.GetCallsign() : nullptr;
  if ((!name || !*name) && target.IsValid()) name = target.GetCallsign();
  const std::string callsign = name ? name : "";
  if (callsign.empty()) {
    Tell(plugin, "FTG: no aircraft selected");
    return;
  }
  if (functionId == kFtgShowHideFunction) {
    // erase returns 0 when the callsign was not in the set, and only then is it inserted, so each
    // press flips the state. No airport is needed for this.
    if (!ftgShownRoutes.erase(callsign)) ftgShownRoutes.insert(callsign);
    RefreshAllScreens();
    return;
  }
  const std::string icao = FindFtgAirport(callsign, plan, target);
  if (icao.empty()) {
    Tell(plugin, "FTG: " + callsign + " is not at an active airport");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgRequestedKeys.insert(icao);
  }
  const FtgFlightFacts facts = GatherFacts(icao, callsign);
  // Before any refusal: a refused function still moves the menu to the flight.
  PlaceMenu(icao, callsign, area);
  ScopeScreen* screen = PickActionScreen();
  if (!screen) {
    Tell(plugin, "FTG: no radar screen to act on");
    return;
  }
  const FtgFunctionDecision decision = DecideFtgFunction(functionId, facts);
  const std::string separator(1, kKeySeparator);
  // Whatever this function does, an earlier arming counts only for it.
  const FtgClickAgain armed = std::exchange(tagClickAgain, FtgClickAgain{});
  switch (decision.kind) {
    case Kind::kIgnore:
      WriteLogLine("ftg list: " + callsign + " @ " + icao + " is not FTG-capable - fn " + std::to_string(functionId) +
                   " ignored");
      return;
    case Kind::kRefuse:
      RefuseFtgFunction(plugin, callsign, decision.text);
      if (!decision.openMenuToo) return;
      ftgAircraftMenuOpen = true;
      break;
    case Kind::kHandoffMenu:
      ftgHandoffListOpen = true;
      ftgAircraftMenuOpen = true;
      break;
    case Kind::kOpenMenu:
      ftgAircraftMenuOpen = true;
      break;
    // The first press finds nothing armed, and if the command asks for confirmation, the arming is
    // copied to tagClickAgain below. A second press for the same command, airport and callsign
    // puts it back into clickAgain, so the command can see it as the confirming click.
    case Kind::kMenuCommand: {
      const auto forThis = [&](const FtgClickAgain& a) {
        return a.command == decision.text && a.icao == icao && a.callsign == callsign;
      };
      // The second press: the menu's check judges the 3 s.
      if (forThis(armed)) clickAgain = armed;
      HandleScreenCommand(*screen, "fam" + separator + decision.text, area, POINT{0, 0});
      if (forThis(clickAgain)) tagClickAgain = clickAgain;  // armed, not run
      break;
    }
    case Kind::kListCommand:
      HandleScreenCommand(*screen, decision.text + separator + icao + separator + callsign, area, POINT{0, 0});
      break;
    // This only opens the popup. The session or request is left alone until the answer comes back
    // in a later call.
    case Kind::kEndPopup:
      OpenEndPopup(plugin, icao, callsign, facts.active, area);
      break;
    case Kind::kToggleShown:
      break;
  }
  RefreshAllScreens();
}
