// ftg/actions/: what the controller's commands do: the actions, stop and go, the tag functions, the
// aircraft menu's and the list panel's commands and the second click some of them ask for.
#include "ftg/actions/aircraft_menu_actions.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ftg/actions/click_again.h"
#include "ftg/actions/ftg_actions.h"
#include "ftg/actions/ftg_tags.h"
#include "ftg/builder/join_builder.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/builder/route_runway_check.h"
#include "ftg/builder/std_route_builder.h"
#include "ftg/session/ftg_notes.h"
#include "ftg/session/upkeep.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"
#include "state/ftg_state.h"
#include "state/shared_state.h"
#include "state/standard_routes.h"
#include "state/taxi_network.h"
#include "util/loaded_plugin.h"
#include "util/log.h"

namespace {

// The buttons that run an FTG action, and its text.
const std::unordered_map<std::string, const char*>& ActionTexts() {
  static const std::unordered_map<std::string, const char*> texts{
      {"route", kActionRouteTo},     {"step", kActionStep},         {"modify", kActionModify},
      {"confirm", kActionConfirm},   {"discard", kActionDiscard},   {"clear", kActionClear},
      {"cancel", kActionCancel},     {"request", kActionRequest},   {"dedit", kActionDraftEdit},
      {"dclear", kActionDraftClear}, {"dconfirm", kActionDraftConfirm}};
  return texts;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The number after the colon: an optional sign and leading digits; none gives 0.
int NumberAfter(const std::string& action, std::size_t at) {
  int value = 0;
  const char* begin = action.data() + at;
  std::from_chars(begin, action.data() + action.size(), value);
  return value;
}

std::string Key() { return ftgPanelIcao + "|" + ftgPanelCallsign; }

// "stdwhy": why the flight is offered no standard route.
void ExplainNoStdRoute(ScopeScreen& screen) {
  const std::string& icao = ftgPanelIcao;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto set = ftgStdRouteSets.find(icao);
    const auto network = screen.taxiNetworkCopy.find(icao);
    if (set == ftgStdRouteSets.end())
      text = "Standard routes for " + icao + " have not been fetched yet - try again in a moment";
    else if (!set->second.message.empty())
      text = set->second.message;
    else if (network != screen.taxiNetworkCopy.end() && network->second.pubRev != set->second.pubRev)
      text = "The standard routes are for another version of this map - they reload on the next poll";
    else if (set->second.routes.empty() && set->second.fetched)
      text = "No standard routes are published at " + icao;
    else
      text = "No standard route matches this flight's direction or runway";
  }
  SetFtgNote(icao, ftgPanelCallsign, text, 0);
}

// The node a way in ends at: its edges walked from `start`; "" when there
// are none or they do not chain on the network.
std::string WayInEnd(const TaxiNetwork& network, const std::vector<std::int32_t>& edges, std::string start) {
  if (edges.empty()) return "";
  for (const std::int32_t id : edges) {
    const auto edge = std::find_if(network.edges.begin(), network.edges.end(),
                                   [id](const TaxiEdge& e) { return e.id == id; });
    if (edge == network.edges.end()) return "";
    if (edge->a == start) start = edge->b;
    else if (edge->b == start) start = edge->a;
    else return "";
  }
  return start;
}

// The route as it went out: the flight's draft while this scope keeps one,
// else the route the service holds for it; with the network publication its
// edges belong to and the hold its greens end at ("" none).
struct RouteAsSent {
  std::vector<std::int32_t> edges;
  std::string netRev;
  std::string endHold;
};
RouteAsSent FindRouteAsSent(const std::string& icao, const std::string& callsign, const FtgRememberedRoute& m,
                            const std::string& previewHold) {
  RouteAsSent sent;
  if (const auto draft = ftgDrafts.find(icao + "|" + callsign); draft != ftgDrafts.end()) {
    sent.edges = draft->second.edges;
    sent.netRev = draft->second.netRev;
    sent.endHold = m.endHold;
    return sent;
  }
  // The service's route ends wherever the preview now ends.
  sent.endHold = previewHold;
  std::lock_guard<std::mutex> lock(stateMutex);
  if (const auto state = ftgStateByAirport.find(icao); state != ftgStateByAirport.end()) {
    if (const auto route = state->second.routes.find(callsign); route != state->second.routes.end())
      sent.edges = route->second;
  }
  if (const auto network = taxiNetworks.find(icao); network != taxiNetworks.end()) sent.netRev = network->second.pubRev;
  return sent;
}

// "stdedit": the flight's standard route as it was sent, open for editing.
// False when the runway data it was built under is gone (the note says so).
bool ReopenStdRoute(ScopeScreen& screen) {
  const std::string icao = ftgPanelIcao;
  const std::string callsign = ftgPanelCallsign;
  const auto found = ftgRememberedRoutes.find(Key());
  if (found == ftgRememberedRoutes.end()) {
    SetFtgNote(icao, callsign, "This route is no longer a standard one - EDIT opens its nodes", 0);
    return true;
  }
  const FtgRememberedRoute m = found->second;
  if (!CheckRouteRunwayData(icao, m.runwayRevision, callsign)) return false;
  SelectStdRoute(screen, icao, callsign, m.stdIndex);
  if (ftgRouteBuild.routeId != m.stdIndex) {
    WriteLogLine("ftg std edit " + callsign + ": route " + std::to_string(m.stdIndex) + " would not re-apply");
    return true;
  }
  FtgRouteBuildState& build = ftgRouteBuild;
  const TaxiNetwork* network = ScreenNetwork(screen, icao);
  // The join goes back to where the way in met the route when it was sent,
  // wherever the aircraft has taxied since: the way in ends there.
  const std::string joinedAt = network ? WayInEnd(*network, m.edges, m.joinStartNode) : "";
  const bool joinMoved = !joinedAt.empty() && MoveJoinTo(screen, joinedAt);
  bool joinRestored = false;
  if (network && !m.vias.empty()) {
    build.routeVias = m.vias;
    build.manualJoin = build.joinChosen = true;
    // Not known where it joined: the join follows the last via once, as it
    // did while the vias were drawn, and stays there.
    build.joinFixed = joinMoved;
    BuildManualJoinRoute(screen, *network);
    build.joinFixed = true;
    joinRestored = true;
  }
  if (!m.edges.empty()) {
    // The way in exactly as it went out, whatever the vias would give now.
    FtgJoinRoute join;
    join.edges = m.edges;
    join.label = m.joinLabel.empty() ? "as sent" : m.joinLabel;
    join.startNode = m.joinStartNode;
    // The vias it does not pass were cut out of it: the note names them again.
    join.cutOut = m.vias;
    joinCandidates = {join};
    ftgJoinCallsign = build.callsign;
    ftgJoinIcao = build.icao;
    ftgJoinPubRev = build.netRev;
    ftgJoinRunwayRevision = build.runwayRevision;
    joinPicked = 0;
    build.joinChosen = true;
    joinRestored = true;
  }
  if (!m.endHold.empty()) {
    for (std::size_t n = 0; n < build.holds.size(); ++n) {
      if (build.holds[n].barId != m.endHold) continue;
      build.holdIndex = static_cast<std::int32_t>(n);
      build.endChosen = true;
      break;
    }
  }
  ComposeStdRoutePreview(screen);

  const FtgHoldCandidate* hold = build.ChosenHold();
  // The edit starts from the route as it went out, when the preview's way in
  // and end are still those it was sent with.
  if (joinRestored && build.Building()) {
    const std::string previewHold = build.endChosen && hold ? hold->barId : "";
    const RouteAsSent sent = FindRouteAsSent(icao, callsign, m, previewHold);
    if (!sent.edges.empty() && sent.netRev == build.netRev && sent.endHold == previewHold) SetPreviewRoute(sent.edges);
  }
  const std::string end = !build.endChosen ? "re-asked" : hold ? hold->barLabel : "no hold";
  WriteLogLine("ftg std edit " + callsign + ": reopened " + build.routeName + " (join " +
               (build.joinChosen && !m.vias.empty() ? "manual" : "re-asked") + ", end " + end + ")");
  return true;
}

// "stdhand": drawing the way in by hand, on or off.
void SwitchHandDrawnJoin(ScopeScreen& screen) {
  FtgRouteBuildState& build = ftgRouteBuild;
  const auto network = screen.taxiNetworkCopy.find(ftgPanelIcao);
  if (network == screen.taxiNetworkCopy.end() || !build.Building()) return;
  if (build.manualJoin) {
    build.manualJoin = false;
    if (!build.routeVias.empty()) {
      build.routeVias.clear();
      build.joinFixed = build.joinChosen = false;
      SuggestJoinRoutes(screen, network->second);
      ComposeStdRoutePreview(screen);
    }
    SetFtgNote(ftgPanelIcao, ftgPanelCallsign, "", 0);
    return;
  }
  build.manualJoin = true;
  SetFtgNote(ftgPanelIcao, ftgPanelCallsign, "Click nodes to draw the way in - Ctrl+click removes one", 0);
  WriteLogLine("ftg std: drawing the join by hand for " + ftgPanelCallsign);
}

// The warning that the standard route previewed for the menu flight starts
// far from the aircraft without a way in; "" when it does not.
const std::string& MissingWayIn() {
  static const std::string none;
  const FtgRouteBuildState& build = ftgRouteBuild;
  const bool previewed = (ftgPreviewShown || ftgRouteBuildMode) && ftgPreviewIcao == ftgPanelIcao &&
                         ftgPreviewCallsign == ftgPanelCallsign;
  return previewed && build.Building() && build.icao == ftgPanelIcao && build.callsign == ftgPanelCallsign
             ? build.wayInMissing
             : none;
}

bool WarningNoted() {
  const auto note = ftgNotes.find(Key());
  return note != ftgNotes.end() && note->second.kind != 0;
}

// Handoff and adoption: one operation for the service, and the local copy
// changed at once so the menu and tags show it before the next state.
bool HandOffOrAdopt(const std::string& action) {
  FtgOp op;
  op.icao = ftgPanelIcao;
  op.callsign = ftgPanelCallsign;
  if (StartsWith(action, "hoto:")) {
    ftgHandoffListOpen = false;
    op.kind = "handoff";
    op.target = action.substr(5);
  } else if (action == "hocancel") {
    op.kind = "handoff";
    op.flag = true;
  } else if (action == "adopt") {
    op.kind = "adopt";
    ftgShownRoutes.insert(op.callsign);
  } else if (action == "hoacc" || action == "horej") {
    op.kind = "horesp";
    op.flag = action == "hoacc";
    if (op.flag) ftgShownRoutes.insert(op.callsign);
  } else {
    return false;
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  if (const auto state = ftgStateByAirport.find(op.icao); state != ftgStateByAirport.end()) {
    if (action == "hocancel") {
      if (const auto session = state->second.sessions.find(op.callsign); session != state->second.sessions.end()) {
        session->second.ho.clear();
        ++changeCounter;
      }
    } else if (action == "adopt") {
      FtgSession& session = state->second.sessions[op.callsign];
      session.orphan = false;
      session.by = myCallsign;
      ++changeCounter;
    }
  }
  ftgOutbox.push_back(std::move(op));
  return true;
}

}  // namespace

bool NeedsClickAgain(ScopeScreen& screen, const std::string& action) {
  if (action == "clear" || action == "cancel" || action == "horej") return true;
  const FtgRouteBuildState& build = ftgRouteBuild;
  if (action == "stdhand") return build.manualJoin && !build.routeVias.empty();
  if (action == "stdhp:-1") {
    const FtgStandardRoute* route = build.Building() ? FindStdRoute(screen, build.icao, build.routeId) : nullptr;
    return route && route->endkind == "bar" && !route->endbar.empty();
  }
  if (action == "confirm") return WarningNoted() || !MissingWayIn().empty();
  return false;
}

bool HandleFtgMenuAction(ScopeScreen& screen, const std::string& action, RECT area, AfterCommand& after) {
  const auto popup = ActionTexts().find(action);
  const bool known = popup != ActionTexts().end() || action == "stdwhy" || action == "stdedit" ||
                     StartsWith(action, "stdto:") || StartsWith(action, "stdjoin:") ||
                     StartsWith(action, "stdhp:") || action == "stdhand" || StartsWith(action, "hoto:") ||
                     action == "hocancel" || action == "adopt" || action == "hoacc" || action == "horej";
  if (!known) return false;
  ftgAircraftMenuOpen = false;
  after = AfterCommand::kRefresh;
  if (NeedsClickAgain(screen, action) && !IsClickAgain(action, ftgPanelIcao, ftgPanelCallsign)) {
    ArmClickAgain(FtgClickAgain{action, ftgPanelCallsign, ftgPanelIcao, NowSeconds()});
    std::string why;
    if (action == "confirm") {
      // Sent without its way in before the join was settled (the tag's
      // SEND): the note says where the greens would begin.
      if (!WarningNoted()) SetFtgNote(ftgPanelIcao, ftgPanelCallsign, MissingWayIn(), 1);
      if (const auto note = ftgNotes.find(Key()); note != ftgNotes.end()) why = " [" + note->second.text + "]";
    }
    WriteLogLine("ftg menu: " + action + " for " + ftgPanelCallsign + " @ " + ftgPanelIcao +
                 " armed - click again within 3 s" + why);
    ftgAircraftMenuOpen = true;
    return true;
  }
  DisarmClickAgain();

  if (HandOffOrAdopt(action)) {
    after = AfterCommand::kNoRefresh;
    return true;
  }
  if (popup != ActionTexts().end()) {
    if (RevaDiridPlugIn::CPlugIn* plugin = LoadedPlugIn())
      HandlePopupFunction(*plugin, kFtgActionFunction, popup->second, area);
  } else if (action == "stdwhy") {
    ExplainNoStdRoute(screen);
  } else if (action == "stdedit") {
    if (!ReopenStdRoute(screen)) {
      after = AfterCommand::kNoRefresh;
      return true;
    }
  } else if (StartsWith(action, "stdto:")) {
    ftgStdListOpen = false;
    stdRouteList.clear();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      ftgRequestedKeys.insert(ftgPanelIcao);
    }
    SelectStdRoute(screen, ftgPanelIcao, ftgPanelCallsign, NumberAfter(action, 6));
    if (ftgRouteBuild.Building()) OpenFtgAircraftMenu(screen, ftgPanelIcao, ftgPanelCallsign);
  } else if (StartsWith(action, "stdjoin:")) {
    PickJoinRoute(screen, ftgPanelIcao, NumberAfter(action, 8));
  } else if (StartsWith(action, "stdhp:")) {
    const int n = NumberAfter(action, 6);
    FtgRouteBuildState& build = ftgRouteBuild;
    build.holdIndex = n >= 0 && static_cast<std::size_t>(n) < build.holds.size() ? n : -1;
    build.endChosen = true;
    ftgHoldListOpen = false;
    ComposeStdRoutePreview(screen);
  } else if (action == "stdhand") {
    SwitchHandDrawnJoin(screen);
  }
  ftgAircraftMenuOpen = true;
  return true;
}
