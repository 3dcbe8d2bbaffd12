/*
 * Switches the aircraft menu to a flight and turns a picked join candidate into either the way in
 * of a standard route or the whole preview. A pick passes its checks in order: a valid index,
 * runway data unchanged since the offer, then the same network publication. While a standard route
 * is being built for the airport the pick is only recorded and ComposeStdRoutePreview lays the
 * route again; otherwise the candidate's own edges become the preview.
 */
#include "ftg/builder/open_menu_and_pick_join.h"

#include "ftg/builder/route_runway_check.h"
#include "ftg/builder/std_route_preview.h"
#include "ftg/session/ftg_notes.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"
#include "state/shared_state.h"
#include "util/loaded_plugin.h"
#include "util/log.h"

void OpenFtgAircraftMenu(ScopeScreen& screen, const std::string& icao, const std::string& callsign) {
  if (ftgPanelCallsign == callsign && ftgPanelIcao == icao) {
    // The menu's own flight: it opens where it was.
    ftgAircraftMenuOpen = true;
    return;
  }
  ftgMenuFromTag = false;
  ftgPanelCallsign = callsign;
  ftgPanelIcao = icao;
  ftgAircraftMenuOpen = true;
  // The menu is already switched at this point, so a flight without a plug-in, target or position
  // still gets its menu, at the former ftgMenuPos.
  RevaDiridPlugIn::CPlugIn* plugin = LoadedPlugIn();
  if (!plugin) return;
  const RevaDiridPlugIn::CRadarTarget target = plugin->RadarTargetSelect(callsign.c_str());
  if (!target.IsValid() || !target.GetPosition().IsValid()) return;
  const POINT at = screen.ConvertCoordFromPositionToPixel(target.GetPosition().GetPosition());
  // A target at pixel (400, 300) gives 412, 312 and 288, and the rectangle below spans 388 to 412
  // by 288 to 312.
  ftgMenuPos = FtgMenuPos{at.x + 12, at.y + 12, at.y - 12};
  // Until the menu is drawn, a press next to the aircraft must not close it.
  ftgAircraftMenuRect = RECT{at.x - 12, at.y - 12, at.x + 12, at.y + 12};
}

void PickJoinRoute(ScopeScreen& screen, const std::string& icao, int candidate) {
  if (candidate < 0 || static_cast<std::size_t>(candidate) >= joinCandidates.size() || ftgPreviewCallsign.empty())
    return;
  const std::string callsign = ftgPreviewCallsign;
  if (!CheckRouteRunwayData(icao, ftgJoinRunwayRevision, callsign)) return;
  // The preview takes over the revision the candidates were computed under, so later checks
  // compare against that data.
  ftgPreviewRunwayRevision = ftgJoinRunwayRevision;
  const auto network = screen.taxiNetworkCopy.find(icao);
  if (network == screen.taxiNetworkCopy.end()) return;
  if (network->second.pubRev != ftgJoinPubRev) {
    // Offered on an older publication of the network: none of them holds.
    ClearJoinCandidates();
    return;
  }
  if (ftgRouteBuild.Building() && ftgRouteBuild.icao == icao) {
    joinPicked = candidate;
    ftgRouteBuild.joinChosen = true;
    ComposeStdRoutePreview(screen);
    OpenFtgAircraftMenu(screen, icao, callsign);
    screen.RequestRefresh();
    return;
  }
  const FtgJoinRoute route = joinCandidates[static_cast<std::size_t>(candidate)];
  // A candidate without edges has no line to show; the former pick and preview stay.
  if (route.edges.empty()) return;
  joinPicked = candidate;
  SetPreviewRoute(route.edges, route.startNode);
  ftgPreviewPubRev = network->second.pubRev;
  ftgPreviewShown = true;
  WriteLogLine("ftg join pick " + std::to_string(candidate + 1) + " (" + route.label + ") for " + callsign + " @ " +
               icao + ": " + std::to_string(route.edges.size()) + " edges, " +
               std::to_string(static_cast<long long>(route.lengthM)) + " m" +
               (route.startsBehind ? ", starts behind" : ""));
  if (!route.message.empty()) SetFtgNote(ftgPreviewIcao, callsign, route.message, 0);
  screen.RequestRefresh();
}
