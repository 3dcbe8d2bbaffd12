/*
 * Offers a flight the standard routes that fit its direction and runway, and starts building the
 * one picked. Both entry points accept the screen's route set only while its pubRev equals that of
 * the screen's network, so no route is laid on a network it was not made for. A selection first
 * clears the former build, lays the route into a local state, and moves that into the shared
 * ftgRouteBuild. Holds, ways in and the preview are then worked out in that order, each step
 * reading what the earlier ones stored there.
 */
#include "ftg/builder/std_route_builder.h"

#include <algorithm>
#include <mutex>

#include "config/settings.h"
#include "ftg/builder/join_builder.h"
#include "ftg/builder/route_runway_check.h"
#include "ftg/session/upkeep.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"
#include "scope/screen_copies.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/log.h"

void ListStdRoutesForFlight(ScopeScreen& screen, const std::string& icao, const std::string& callsign) {
  stdRouteList.clear();
  std::uint64_t revision = 0;
  if (!CheckRunwayDataReady(icao, revision, callsign)) return;
  const TaxiNetwork* network = ScreenNetwork(screen, icao);
  const auto set = screen.stdRouteSetCopy.find(icao);
  if (!network || !network->available || set == screen.stdRouteSetCopy.end() || set->second.pubRev != network->pubRev)
    return;
  std::string direction;
  std::string runway;
  FlightDirectionAndRunway(callsign, icao, direction, runway);
  const std::vector<RunwayGeometry> runways = CollectAirportRunways(icao);
  // Marked once here and handed to each path search, so the loop does not mark the runway edges
  // again for every route.
  const TaxiGraph graph = MarkRunwayEdges(*network, runways);

  std::int32_t matched = 0;
  for (const FtgStandardRoute& route : set->second.routes) {
    if (!MatchesStdRouteRunway(route, direction, runway)) continue;
    // A route without a path on this network keeps its number and colour.
    StdRouteListEntry entry{icao, route.id, ++matched, route.name, {}, StdRouteColour(matched - 1)};
    entry.points = FindTaxiPath(*network, runways, route.nodes, &graph).points;
    // With three matching routes of which the second has no path, the list holds numbers 1 and 3,
    // in the colours of indices 0 and 2.
    if (entry.points.size() >= 2) stdRouteList.push_back(std::move(entry));
  }
}

void SelectStdRoute(ScopeScreen& screen, const std::string& icao, const std::string& callsign, std::int32_t routeId) {
  std::uint64_t revision = 0;
  const bool ready = CheckRunwayDataReady(icao, revision, callsign);
  // Cleared before the readiness test returns, so a refused selection does not leave the former
  // route or its candidates behind.
  ClearJoinCandidates();
  ResetRouteBuild();
  if (!ready) return;

  const TaxiNetwork* network = ScreenNetwork(screen, icao);
  if (!network || !network->available) {
    SetFtgNote(icao, callsign, kNetworkDownloading, 0);
    return;
  }
  const auto set = screen.stdRouteSetCopy.find(icao);
  if (set == screen.stdRouteSetCopy.end() || set->second.pubRev != network->pubRev) {
    SetFtgNote(icao, callsign, kStdRoutesNotLoaded, 0);
    return;
  }
  const FtgStandardRoute* route = FindStdRoute(screen, icao, routeId);
  if (!route) return;
  LatLon aircraft;
  double heading = -1.0;
  if (!GetTargetPose(callsign, aircraft, heading)) {
    SetFtgNote(icao, callsign, callsign + " is not on radar", 0);
    return;
  }
  const std::vector<RunwayGeometry> runways = CollectAirportRunways(icao);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    RefreshScreenCopies(screen);
  }

  // Laid into a local, so an unusable path returns with ftgRouteBuild still in its reset state.
  FtgRouteBuildState build = LayStdRoute(*network, runways, screen.barCopy, icao, callsign, *route, aircraft);
  if (!build.path.Usable()) {
    SetFtgNote(icao, callsign, route->name + " has no taxi path on this network", 0);
    return;
  }
  // ComposeStdRoutePreview checks the runway data against this stamp; it has to be set before the
  // composition below.
  build.runwayRevision = revision;
  ftgRouteBuild = std::move(build);
  // Works on the shared ftgRouteBuild, so it must follow the move.
  RefreshHoldChoices(screen);

  std::string runwaysText;
  for (const std::string& runway : route->rwys) runwaysText += (runwaysText.empty() ? "" : "/") + runway;
  const auto bars = std::count_if(screen.barCopy.begin(), screen.barCopy.end(),
                                  [&](const StopBar& bar) { return SameAirportCode(bar.airport, icao); });
  WriteLogLine("ftg std " + route->name + " @ " + icao + ": holds " +
               std::to_string(ftgRouteBuild.holdCandidates.size()) + " found, " +
               std::to_string(ftgRouteBuild.holds.size()) + " ahead of the join (route rwys " +
               (runwaysText.empty() ? "any" : runwaysText) + ", hold nodes " +
               std::to_string(network->holdNodes.size()) + ", bars " + std::to_string(bars) + ", join " +
               ftgRouteBuild.JoinNode() + ")");

  SuggestJoinRoutes(screen, *network);
  // An empty list counts as a failure only while suggestions are switched on.
  const bool noWayIn = joinCandidates.empty() && ftgSuggestJoin.load();

  ftgPreviewCallsign = callsign;
  ftgPreviewIcao = icao;
  // Set before composing: the composition turns the mode off again when it drops a build whose
  // network was republished, and setting it afterwards would undo that.
  ftgRouteBuildMode = true;
  ftgStepMode = false;
  ftgStepNodes.clear();
  ftgEndMarkRestore = false;
  ComposeStdRoutePreview(screen);
  // The composition writes the flight's note; a missing way in must still
  // be told when it had nothing to say.
  if (noWayIn && ftgRouteBuild.Building() && !ftgNotes.count(icao + "|" + callsign))
    SetFtgNote(icao, callsign, "No way in found from where " + callsign + " is - draw it with MANUAL", 0);
}
