/*
 * Builds the preview from the aircraft to clicked nodes, either to one destination or through
 * ftgStepNodes in turn. Both ways check the runway data, take the aircraft's position, mark runway
 * edges, snap to a start node, search, and hand the edges with their start node to
 * SetPreviewRoute. Once runway data is there, a failed route to one point keeps the former
 * preview, while the node-by-node rebuild clears it first and may end with none. Runway revision
 * and network publication are recorded so that later steps can tell whether the result still
 * holds.
 */
#include "ftg/builder/route_to_point.h"

#include <algorithm>
#include <unordered_map>

#include "ftg/builder/route_builder_state.h"
#include "ftg/network/join_routes.h"
#include "ftg/network/network_snapping.h"
#include "ftg/network/route_geometry.h"
#include "ftg/network/shortest_paths.h"
#include "ftg/session/upkeep.h"
#include "scope/ftg_overlay.h"
#include "scope/scope_screen.h"
#include "util/log.h"

namespace {

// The route's edges that are junction curves.
int SweepsOf(const TaxiNetwork& network, const std::vector<std::int32_t>& edges) {
  // The first edge with an id decides, and an id the network does not have counts as no curve.
  std::unordered_map<std::int32_t, bool> curve;
  for (const TaxiEdge& edge : network.edges) curve.try_emplace(edge.id, edge.cseg);
  return static_cast<int>(std::count_if(edges.begin(), edges.end(), [&](std::int32_t id) {
    const auto found = curve.find(id);
    return found != curve.end() && found->second;
  }));
}

}  // namespace

void PreviewRouteToPoint(ScopeScreen& screen, const std::string& icao, const std::string& callsign,
                         const std::string& destination) {
  if (!CheckRunwayDataReady(icao, ftgPreviewRunwayRevision, callsign)) {
    ClearPreviewRoute();
    return;
  }
  LatLon aircraft;
  double heading = -1.0;
  if (!GetTargetPose(callsign, aircraft, heading)) {
    SetFtgNote(icao, callsign, callsign + " is not on radar", 0);
    return;
  }
  const TaxiNetwork* network = ScreenNetwork(screen, icao);
  if (!network) {
    SetFtgNote(icao, callsign, kNetworkDownloading, 0);
    return;
  }
  if (!network->available) {
    SetFtgNote(icao, callsign,
               "No published taxi network for " + icao + " - publish one in the web editor first", 0);
    return;
  }
  const std::vector<RunwayGeometry> runways = CollectAirportRunways(icao);
  const TaxiGraph graph = MarkRunwayEdges(*network, runways);
  std::string message;
  const std::string start = SnapToTaxiNetwork(*network, runways, aircraft, message);
  if (start.empty()) {
    SetFtgNote(icao, callsign, callsign + " " + message, 0);
    return;
  }

  // Cleared only once a start node is found, so the failures above leave the former candidates on
  // offer.
  ClearJoinCandidates();
  joinCandidates = BuildRouteFromAircraft(*network, runways, aircraft, heading, start, destination, kJoinRouteCount,
                                          &graph);
  ftgJoinCallsign = callsign;
  ftgJoinIcao = icao;
  ftgJoinPubRev = network->pubRev;
  // PickJoinRoute checks this revision and the publication above before it accepts a candidate.
  ftgJoinRunwayRevision = ftgPreviewRunwayRevision;
  joinPicked = 0;

  std::vector<std::int32_t> edges;
  std::string startNode;
  message.clear();
  // Without alternatives a single search is tried, whose message also serves as the note if it
  // finds nothing.
  if (joinCandidates.empty()) {
    edges = StartEdgeFromPosition(*network, runways, aircraft, start, destination, message, &startNode, &graph);
    // Needs the startNode filled in by the search above, so the two calls cannot change places.
    edges = ApplyJunctionCurves(*network, edges, startNode);
  } else {
    edges = joinCandidates.front().edges;
    startNode = joinCandidates.front().startNode;
    message = joinCandidates.front().message;
  }
  if (edges.empty()) {
    SetFtgNote(icao, callsign, message.empty() ? kNoRouteFound : message, 0);
    return;
  }

  std::string line = "ftg route preview " + callsign + " @ " + icao + ": " + std::to_string(edges.size()) +
                     " edges, " + std::to_string(SweepsOf(*network, edges)) + " sweeps";
  if (!message.empty()) line += " [" + message + "]";
  WriteLogLine(line);
  SetPreviewRoute(edges, startNode);
  ftgPreviewPubRev = network->pubRev;
  ftgPreviewShown = true;
  SetFtgNote(icao, callsign, message, 0);
  screen.RequestRefresh();
}

void RebuildStepRoute(ScopeScreen& screen, const std::string& icao, const std::string& callsign) {
  if (!CheckRunwayDataReady(icao, ftgPreviewRunwayRevision, callsign)) {
    ClearPreviewRoute();
    return;
  }
  ClearJoinCandidates();
  // Cleared before the remaining checks: if the network, position or start node is missing, no
  // preview is left that belongs to an earlier list of clicks.
  ClearPreviewRoute();
  const TaxiNetwork* network = ScreenNetwork(screen, icao);
  if (!network || !network->available) return;
  ftgPreviewPubRev = network->pubRev;
  if (ftgStepNodes.empty()) {
    screen.RequestRefresh();
    return;
  }
  LatLon aircraft;
  double heading = -1.0;
  if (!GetTargetPose(callsign, aircraft, heading)) return;

  const std::vector<RunwayGeometry> runways = CollectAirportRunways(icao);
  const TaxiGraph graph = MarkRunwayEdges(*network, runways);
  std::string snapMessage;
  const std::string start = SnapToTaxiNetwork(*network, runways, aircraft, snapMessage);
  if (start.empty()) {
    SetFtgNote(icao, callsign, callsign + " " + snapMessage, 0);
    return;
  }

  std::vector<RouteLeg> legs;
  std::string from = start;
  std::string lastMessage;
  std::string startText;
  bool firstLeg = true;
  for (const std::string& node : ftgStepNodes) {
    std::string message;
    std::string legStart = from;
    std::vector<std::int32_t> leg;
    // Only the first leg depends on where the aircraft stands, and its search may move legStart;
    // each later leg starts at the node clicked before it.
    if (firstLeg) {
      leg = StartEdgeFromPosition(*network, runways, aircraft, from, node, message, &legStart, &graph);
      firstLeg = false;
    } else {
      leg = FindRunwayFreePath(*network, runways, from, node, message, &graph);
    }
    // The route starts where the first leg with edges starts. With snap node S and clicks A and B,
    // no edges from S to A but some from A to B make A the start.
    if (startText.empty() && !leg.empty()) startText = legStart;
    legs.push_back({legStart, std::move(leg)});
    // A later remark replaces an earlier one, and a leg without a remark keeps what was there.
    if (!message.empty()) lastMessage = message;
    // Moves on even after an empty leg, so the next search starts from the clicked node and not
    // from the last one reached.
    from = node;
  }
  // A clicked node the route must come back from would leave a gap where the
  // returning edges were dropped: the spur out to it is cut instead, and
  // the note names the clicked nodes it took out.
  std::vector<std::string> cutOut;
  std::vector<std::int32_t> route = ChainLegs(*network, legs, &cutOut);
  lastMessage = AppendRemark(lastMessage,
                             LeftOutNote(*network, route, startText, NumberedPoints("node", ftgStepNodes), cutOut));
  route = ApplyJunctionCurves(*network, route, startText);
  SetPreviewRoute(route, startText);

  WriteLogLine("ftg route step " + callsign + " @ " + icao + ": " + std::to_string(route.size()) + " edges, " +
               std::to_string(SweepsOf(*network, route)) + " sweeps, start " +
               (startText.empty() ? std::string("(none)") : startText));
  SetFtgNote(icao, callsign, lastMessage, 0);
}

void RunDeferredStepRebuild(ScopeScreen& screen) {
  if (!ftgStepRebuild) return;
  // Reset before the rebuild, so one request gives one rebuild and a request raised meanwhile
  // waits for the next draw. Without a preview flight or airport the request is dropped.
  ftgStepRebuild = false;
  if (!ftgPreviewIcao.empty() && !ftgPreviewCallsign.empty())
    RebuildStepRoute(screen, ftgPreviewIcao, ftgPreviewCallsign);
}
