/*
 * Keeps the preview in step with the standard route held in ftgRouteBuild. A composition first
 * checks that the runway data and the network are still those the build was made with, then
 * composes the edges and hands them to the preview. Marks, end label and missing way in go back
 * into the build. The greens' end is the one result written under stateMutex; the rest is
 * host-thread state.
 */
#include "ftg/builder/std_route_preview.h"

#include <mutex>

#include "ftg/builder/route_runway_check.h"
#include "ftg/session/ftg_notes.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// The build's state in a composition's log line: the join, its candidate and
// the end.
std::string CompositionLogLine(const FtgRouteBuildState& build, const std::vector<FtgJoinRoute>& candidates,
                               std::int32_t picked, const StdRouteComposition& composition) {
  // The index may be negative or past the end of the list; the log line then shows "-" for the
  // candidate.
  const bool isPicked = picked >= 0 && static_cast<std::size_t>(picked) < candidates.size();
  std::string line = "ftg std " + build.routeName + " for " + build.callsign + " @ " + build.icao + ": join " +
                     build.JoinNode() + " (" + std::to_string(build.joinIndex) + "), " +
                     (isPicked ? candidates[picked].label : std::string("-")) + ", end " + composition.endLabel +
                     ", " + std::to_string(composition.edges.size()) + " edges";
  if (!composition.note.empty()) line += " [" + composition.note + "]";
  return line;
}

// A network republished under the route being built: the route, its
// candidates and its preview all belong to the old network.
void DropRepublishedBuild() {
  ResetRouteBuild();
  ClearJoinCandidates();
  ClearPreviewRoute();
  ftgPreviewPubRev.clear();
  ftgPreviewShown = false;
  ftgRouteBuildMode = false;
  ftgEndMarkRestore = false;
  // Taken only for the two steps that follow; the resets above run without the lock.
  std::lock_guard<std::mutex> lock(stateMutex);
  ftgGreensEnd = FtgGreensEnd{};
  AddFtgNotice(kNetworkChangedNotice);
}

}  // namespace

void RefreshHoldChoices(ScopeScreen& screen) {
  ChooseHolds(ftgRouteBuild, FindStdRoute(screen, ftgRouteBuild.icao, ftgRouteBuild.routeId));
}

void ComposeStdRoutePreview(ScopeScreen& screen) {
  FtgRouteBuildState& build = ftgRouteBuild;
  if (!build.Building()) return;
  if (!CheckRouteRunwayData(build.icao, build.runwayRevision, build.callsign)) {
    // Built under other runway data: nothing of it may be sent.
    ClearPreviewRoute();
    // The candidates go with the preview, so no way in found under the old runway data can still
    // be picked.
    ClearJoinCandidates();
    build.wayInMissing.clear();
    return;
  }
  // Stamps the preview with the revision just checked, before any of the returns below.
  ftgPreviewRunwayRevision = build.runwayRevision;
  const TaxiNetwork* network = ScreenNetwork(screen, build.icao);
  if (!network) return;
  // Edge and node ids are only looked up in the network they were laid on, so this test comes
  // before the route is composed.
  if (network->pubRev != build.netRev) {
    DropRepublishedBuild();
    return;
  }
  const FtgStandardRoute* route = FindStdRoute(screen, build.icao, build.routeId);
  if (!route || build.path.nodes.empty()) return;
  const std::vector<RunwayGeometry> runways = CollectAirportRunways(build.icao);
  LatLon aircraft;
  double heading = -1.0;
  // Off the radar the position stays at its default, so the composition gets a null pointer
  // instead of a false place.
  const bool onRadar = GetTargetPose(build.callsign, aircraft, heading);

  StdRouteComposition composition =
      ComposeStdRoute(*network, runways, build, *route, joinCandidates, joinPicked, onRadar ? &aircraft : nullptr);
  SetPreviewRoute(composition.edges, composition.startNode);
  ftgPreviewPubRev = network->pubRev;
  ftgPreviewShown = true;
  ftgEndMarkRestore = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgGreensEnd = composition.greensEnd;
  }
  // The build is a reference to the shared state, so these copies are what later steps on
  // ftgRouteBuild see.
  build.markedNodes = composition.markedNodes;
  build.endLabel = composition.endLabel;
  build.wayInMissing = composition.wayInMissing;
  WriteLogLine(CompositionLogLine(build, joinCandidates, joinPicked, composition));
  // Called with an empty text as well; SelectStdRoute looks afterwards whether the flight has a
  // note.
  SetFtgNote(build.icao, build.callsign, composition.note, composition.noteKind);
  screen.RequestRefresh();
}
