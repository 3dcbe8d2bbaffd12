// ftg/builder/: the route builder on the screen's copies: its state, the standard route's selection,
// preview and join, the route to a point or node by node, and the runway-data check they share.
#include "ftg/builder/join_builder.h"

#include <algorithm>
#include <cmath>

#include "config/settings.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/builder/route_runway_check.h"
#include "ftg/builder/route_to_point.h"
#include "ftg/builder/std_route_preview.h"
#include "ftg/network/route_geometry.h"
#include "ftg/network/route_metric.h"
#include "scope/scope_screen.h"
#include "state/geometry.h"

namespace {

constexpr double kAtRouteMetres = 80.0;
constexpr double kDragReachPixels = 14.0;

bool ViaListed(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The candidates belong to this flight, airport, publication and runway data.
void StampJoinCandidates(const FtgRouteBuildState& build, const TaxiNetwork& network) {
  ftgJoinCallsign = build.callsign;
  ftgJoinIcao = build.icao;
  ftgJoinPubRev = network.pubRev;
  ftgJoinRunwayRevision = build.runwayRevision;
}

// The build's path and join belong to the network it was laid on; on another
// publication nothing can be computed from them, and the composition that
// follows drops the build.
bool OnBuildNetwork(const TaxiNetwork& network) { return network.pubRev == ftgRouteBuild.netRev; }

// The visible node nearest to `position` (the first of equally near ones in
// id order), "" when the network has none.
std::string NearestVisibleNode(const TaxiNetwork& network, const LatLon& position) {
  std::vector<const std::pair<const std::string, LatLon>*> nodes;
  nodes.reserve(network.nodes.size());
  for (const auto& node : network.nodes) {
    if (!network.hiddenNodes.count(node.first)) nodes.push_back(&node);
  }
  std::sort(nodes.begin(), nodes.end(), [](const auto* x, const auto* y) { return x->first < y->first; });
  const double cosine = CosineOfLatitude(position.lat);
  std::string best;
  double bestDistance = 1e18;
  for (const auto* node : nodes) {
    const double distance = FlatDistanceWithCosine(position, node->second, cosine);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = node->first;
    }
  }
  return best;
}

// The pose of the aircraft of the route being built, when its join may be
// worked out now: a route is being built, under the runway data it was
// selected with (else its candidates go), and its aircraft is on radar.
bool JoinAircraftPose(LatLon& aircraft, double& heading) {
  const FtgRouteBuildState& build = ftgRouteBuild;
  if (!build.Building()) return false;
  if (!CheckRouteRunwayData(build.icao, build.runwayRevision, build.callsign)) {
    ClearJoinCandidates();
    return false;
  }
  return GetTargetPose(build.callsign, aircraft, heading);
}

}  // namespace

void SuggestJoinRoutes(ScopeScreen&, const TaxiNetwork& network) {
  FtgRouteBuildState& build = ftgRouteBuild;
  LatLon aircraft;
  double heading = -1.0;
  if (!JoinAircraftPose(aircraft, heading)) return;
  if (!OnBuildNetwork(network)) {
    ClearJoinCandidates();
    return;
  }
  const std::vector<RunwayGeometry> runways = CollectAirportRunways(build.icao);
  const std::string joinNode = build.JoinNode();
  std::string message;
  const std::string snap = SnapToTaxiNetwork(network, runways, aircraft, message);

  const bool suggest = ftgSuggestJoin.load();
  joinCandidates.clear();
  if (suggest) {
    joinCandidates = BuildRouteFromAircraft(network, runways, aircraft, heading, snap, joinNode, kJoinRouteCount);
  }
  if (joinCandidates.empty()) {
    const auto joinAt = network.nodes.find(joinNode);
    if (joinAt != network.nodes.end() && DistanceMetres(aircraft, joinAt->second) <= kAtRouteMetres) {
      FtgJoinRoute here;
      here.label = kAlreadyAtRoute;
      here.startNode = joinNode;
      joinCandidates.push_back(std::move(here));
    }
  }
  StampJoinCandidates(build, network);
  joinPicked = static_cast<std::int32_t>(joinCandidates.size());
  if (joinCandidates.size() == 1 && joinCandidates.front().edges.empty()) {
    joinPicked = 0;
    build.joinChosen = true;
  } else if (!suggest) {
    build.manualJoin = true;
  }
}

void BuildManualJoinRoute(ScopeScreen& screen, const TaxiNetwork& network) {
  FtgRouteBuildState& build = ftgRouteBuild;
  LatLon aircraft;
  double heading = -1.0;
  if (!JoinAircraftPose(aircraft, heading)) return;
  const std::vector<RunwayGeometry> runways = CollectAirportRunways(build.icao);
  const FtgStandardRoute* route = FindStdRoute(screen, build.icao, build.routeId);
  if (!route) return;
  if (!OnBuildNetwork(network)) {
    ClearJoinCandidates();
    return;
  }
  const TaxiGraph graph = MarkRunwayEdges(network, runways);

  if (!build.joinFixed && !build.routeVias.empty()) {
    const std::vector<SearchSource> lastVia{{build.routeVias.back(), 0.0, -1}};
    const FtgJoinNode join = FindJoinNode(network, runways, build.path, static_cast<std::int32_t>(route->nodes.size()),
                                          nullptr, &lastVia, &graph);
    build.joinIndex = join.nodeIndex;
    build.joinWaypoint = join.routeNodeIndex;
    RefreshHoldChoices(screen);
  }

  std::string message;
  const std::string snap = SnapToTaxiNetwork(network, runways, aircraft, message);
  message.clear();
  std::string from = snap;
  std::string start;
  std::vector<RouteLeg> legs;
  bool firstLeg = true;
  for (const std::string& via : build.routeVias) {
    std::string legMessage;
    if (firstLeg) {
      std::string legStart;
      std::vector<std::int32_t> leg =
          StartEdgeFromPosition(network, runways, aircraft, from, via, legMessage, &legStart, &graph);
      start = legStart.empty() ? from : legStart;
      legs.push_back({start, std::move(leg)});
      firstLeg = false;
    } else {
      legs.push_back({from, FindRunwayFreePath(network, runways, from, via, legMessage, &graph)});
    }
    if (!legMessage.empty()) message = legMessage;
    from = via;
  }
  const std::string joinNode = build.JoinNode();
  if (from != joinNode) {
    std::string legMessage;
    legs.push_back({from, FindRunwayFreePath(network, runways, from, joinNode, legMessage, &graph)});
    if (!legMessage.empty()) message = legMessage;
  }
  // A via the way in must come back from would leave a gap where the
  // returning edges were dropped: the spur out to it is cut instead, and the
  // preview's note names the vias it took out.
  std::vector<std::string> cutOut;
  std::vector<std::int32_t> edges = ChainLegs(network, legs, &cutOut);

  FtgJoinRoute drawn;
  // A way in without an edge is none, whatever a taxiway is called.
  drawn.label = edges.empty() ? std::string(kNoWayInDrawn) : "by hand: " + DescribeRoute(network, edges, 3);
  drawn.startNode = start.empty() ? snap : start;
  drawn.message = message;
  drawn.cutOut = std::move(cutOut);
  drawn.lengthM = PolylineMetres(ChainRouteEdges(network, edges));
  drawn.edges = std::move(edges);
  joinCandidates.assign(1, std::move(drawn));
  StampJoinCandidates(build, network);
  joinPicked = 0;
}

bool MoveJoinTo(ScopeScreen& screen, const std::string& node) {
  FtgRouteBuildState& build = ftgRouteBuild;
  const FtgStandardRoute* route = FindStdRoute(screen, build.icao, build.routeId);
  if (!route) return false;
  for (std::size_t i = 0; i < build.path.nodes.size(); ++i) {
    if (build.path.nodes[i].node != node) continue;
    build.joinIndex = static_cast<std::int32_t>(i);
    build.joinWaypoint =
        RouteNodeAtOrBeyond(build.path, static_cast<std::int32_t>(route->nodes.size()), build.path.nodes[i].along);
    RefreshHoldChoices(screen);
    return true;
  }
  return false;
}

void ClickFtgNetworkNode(ScopeScreen& screen, const std::string& icao, const std::string& node, bool ctrl) {
  FtgRouteBuildState& build = ftgRouteBuild;
  const TaxiNetwork* network = ScreenNetwork(screen, icao);
  const FtgStandardRoute* route = FindStdRoute(screen, icao, build.routeId);
  if (!network || !route) return;
  if (!OnBuildNetwork(*network)) {
    ComposeStdRoutePreview(screen);  // drops the build with its notice
    return;
  }
  std::vector<std::string>& vias = build.routeVias;

  // Ctrl on a via takes it out.
  const auto via = std::find(vias.begin(), vias.end(), node);
  if (ctrl && via != vias.end()) {
    vias.erase(via);
    if (vias.empty()) {
      build.joinFixed = build.manualJoin = build.joinChosen = false;
      SuggestJoinRoutes(screen, *network);
    } else {
      BuildManualJoinRoute(screen, *network);
    }
    ComposeStdRoutePreview(screen);
    return;
  }

  // A hold: the greens end there.
  for (std::size_t i = 0; i < build.holds.size(); ++i) {
    if (build.holds[i].holdNode != node) continue;
    build.holdIndex = static_cast<std::int32_t>(i);
    build.endChosen = true;
    ftgHoldListOpen = false;
    ComposeStdRoutePreview(screen);
    return;
  }

  // A node of the route: the flight joins there.
  if (MoveJoinTo(screen, node)) {
    build.joinChosen = true;
    if (vias.empty()) {
      build.joinFixed = false;
      SuggestJoinRoutes(screen, *network);
      // Drawing by hand with no way in at hand, the route's own node is
      // where the drawn way ends (a stand whose stub runs straight onto the
      // route), as any other node clicked would be. So too when the
      // suggestions found no way in: the click draws it by hand.
      if ((build.manualJoin || joinCandidates.empty()) &&
          static_cast<std::size_t>(joinPicked) >= joinCandidates.size()) {
        build.manualJoin = true;
        vias.push_back(node);
      }
    }
    if (!vias.empty()) {
      build.joinFixed = true;
      BuildManualJoinRoute(screen, *network);
    }
    ComposeStdRoutePreview(screen);
    return;
  }

  // Any other node is a via of the way in drawn by hand.
  if (!build.manualJoin) {
    if (ctrl) return;
    build.manualJoin = true;
  }
  if (ctrl) {
    if (via != vias.end()) vias.erase(via);
  } else {
    if (via == vias.end()) vias.push_back(node);
    build.joinChosen = true;
  }
  if (vias.empty()) {
    build.joinFixed = false;
    SuggestJoinRoutes(screen, *network);
  } else {
    BuildManualJoinRoute(screen, *network);
  }
  ComposeStdRoutePreview(screen);
}

void DragFtgRoutePoint(ScopeScreen& screen, const std::string& icao, RECT area, bool released) {
  const TaxiNetwork* network = ScreenNetwork(screen, icao);
  if (!network) return;
  FtgRouteBuildState& build = ftgRouteBuild;
  const bool dragsVia = build.Building() && build.icao == icao && !build.routeVias.empty();
  std::vector<std::string>& points = dragsVia ? build.routeVias : ftgStepNodes;

  const POINT cursor{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  const RevaDiridPlugIn::CPosition at = screen.ConvertCoordFromPixelToPosition(cursor);
  std::string target = NearestVisibleNode(*network, LatLon{at.m_Latitude, at.m_Longitude});
  if (!target.empty()) {
    const LatLon& position = network->nodes.at(target);
    const POINT pixel = screen.ConvertCoordFromPositionToPixel(RevaDiridPlugIn::CPosition{position.lat, position.lon});
    if (std::hypot(static_cast<double>(pixel.x - cursor.x), static_cast<double>(pixel.y - cursor.y)) >
        kDragReachPixels)
      target.clear();
  }
  const std::string current = ftgSegmentEdit.dragNode.empty() ? ftgSegmentEdit.dragStartNode : ftgSegmentEdit.dragNode;
  // Two points never share a node.
  if (!target.empty() && target != current && ViaListed(points, target)) target.clear();

  const auto moved = std::find(points.begin(), points.end(), current);
  if (!target.empty() && target != current && moved != points.end()) {
    *moved = target;
    ftgSegmentEdit.dragNode = target;
    if (dragsVia) {
      build.joinFixed = true;
      BuildManualJoinRoute(screen, *network);
      ComposeStdRoutePreview(screen);
    } else {
      RebuildStepRoute(screen, icao, ftgPreviewCallsign);
    }
  }
  if (released) ftgSegmentEdit = FtgSegmentEdit{};
  screen.RequestRefresh();
}
