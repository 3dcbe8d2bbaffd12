#include "ftg/network/std_route_composition.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ftg/network/route_geometry.h"
#include "platform/gdi/wintypes.h"
#include "state/geometry.h"

namespace {

constexpr double kAtHoldMetres = 80.0;
constexpr double kAtRouteMetres = 80.0;
constexpr double kHoldBehindJoinMetres = 25.0;
constexpr double kMarkSlackMetres = 1.0;
constexpr double kCapFromStartMetres = 5.0;
constexpr double kCapOffRouteMetres = 40.0;
constexpr double kCapBeforeEndMetres = 2.0;
constexpr double kReachMetres = 20.0;

constexpr std::uint32_t kRouteColours[] = {RGB(120, 215, 155), RGB(80, 200, 235), RGB(226, 120, 220),
                                           RGB(240, 160, 70),  RGB(250, 230, 90), RGB(160, 150, 255)};

bool Lists(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool Lists(const std::vector<std::int32_t>& list, std::int32_t item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The edges of the network by id; of a repeated id the last.
using EdgesById = std::unordered_map<std::int32_t, const TaxiEdge*>;
EdgesById IndexEdges(const TaxiNetwork& network) {
  EdgesById index;
  index.reserve(network.edges.size());
  for (const TaxiEdge& edge : network.edges) index[edge.id] = &edge;
  return index;
}

// The node at the other end of the edge from `node` (its a when `node` is
// not its a).
const std::string& OtherEnd(const TaxiEdge& edge, const std::string& node) { return edge.a == node ? edge.b : edge.a; }


// Where the flight's edges come from: the way from the aircraft to the hold
// when it stands at it or on its branch, else the join and the route.
struct ComposedEdges {
  std::vector<std::int32_t> edges;
  std::string start;
  std::string note;
  std::int32_t noteKind = 0;
  std::string leftOut;  // the placed points the route no longer passes, "" none
  bool fromAircraft = false;  // the edges lead from the aircraft to its hold
};

ComposedEdges ComposeEdges(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                           const FtgRouteBuildState& build, const std::vector<FtgJoinRoute>& candidates,
                           std::int32_t picked, const LatLon* aircraft, const EdgesById& index,
                           const TaxiNetworkIndex* snapIndex) {
  const std::string& joinNode = build.JoinNode();
  const FtgHoldCandidate* hold = build.ChosenHold();
  ComposedEdges out;

  const FtgJoinRoute* join =
      picked >= 0 && static_cast<std::size_t>(picked) < candidates.size() ? &candidates[picked] : nullptr;
  // Without edges a way in starts nowhere but at the join node.
  out.start = join && !join->startNode.empty() && !join->edges.empty() ? join->startNode : joinNode;

  if (hold && aircraft) {
    const auto holdAt = network.nodes.find(hold->holdNode);
    if (holdAt != network.nodes.end() && DistanceMetres(*aircraft, holdAt->second) <= kAtHoldMetres) {
      std::string message;
      const std::string snap = SnapToTaxiNetwork(network, runways, *aircraft, message, snapIndex);
      std::string startNode;
      out.edges = StartEdgeFromPosition(network, runways, *aircraft, snap, hold->holdNode, message, &startNode,
                                        nullptr, snapIndex);
      out.start = startNode.empty() ? hold->holdNode : startNode;
      out.note = build.routeName + " - already at " + hold->barLabel;
      out.fromAircraft = true;
      return out;
    }
    const std::int32_t under = NearestNetworkEdge(network, runways, *aircraft, snapIndex);
    const auto onStub = std::find(hold->edgeIds.begin(), hold->edgeIds.end(), under);
    if (under >= 0 && onStub != hold->edgeIds.end()) {
      out.start = hold->joinNode;
      for (auto id = hold->edgeIds.begin(); id != onStub; ++id) {
        const auto edge = index.find(*id);
        if (edge != index.end()) out.start = OtherEnd(*edge->second, out.start);
      }
      out.edges.assign(onStub, hold->edgeIds.end());
      out.note = build.routeName + " - already on the " + hold->barLabel + " stub";
      out.fromAircraft = true;
      return out;
    }
  }

  RouteLeg route{joinNode, {}};
  std::string at = joinNode;
  bool atHold = hold && hold->joinNode == at;
  for (std::size_t k = static_cast<std::size_t>(std::max(build.joinIndex, 0));
       k < build.path.edgeIds.size() && !atHold; ++k) {
    const std::int32_t id = build.path.edgeIds[k];
    route.edges.push_back(id);
    const auto edge = index.find(id);
    if (edge != index.end()) at = OtherEnd(*edge->second, at);
    atHold = hold && hold->joinNode == at;
  }
  // The way in, the route from the join node and the branch to the hold,
  // as one chain: where the way in came along the route beyond the join
  // node, it is not taken out and back. A way in that is only the edge the
  // route leaves the join node by (the aircraft stands on it, just past the
  // node) is no detour: the route starts at the join node and keeps it.
  std::vector<RouteLeg> legs;
  if (join && join->edges.size() == 1 && !route.edges.empty() && join->edges.front() == route.edges.front()) {
    out.start = joinNode;
  } else if (join) {
    legs.push_back({out.start, join->edges});
  }
  legs.push_back(std::move(route));
  if (hold) legs.push_back({hold->joinNode, hold->edgeIds});
  std::vector<std::string> cutOut = join ? join->cutOut : std::vector<std::string>{};
  out.edges = ChainLegs(network, legs, &cutOut);
  if (!build.path.message.empty()) {
    out.note = build.path.message;
    out.noteKind = 1;
  } else if (join) {
    // The way in's remark (a leg cut at a runway).
    out.note = join->message;
  }
  if (hold) {
    // The greens end at the hold: nothing beyond it.
    std::string walk = out.start;
    for (std::size_t i = 0; i < out.edges.size(); ++i) {
      const auto edge = index.find(out.edges[i]);
      if (edge == index.end() || (edge->second->a != walk && edge->second->b != walk)) break;
      walk = OtherEnd(*edge->second, walk);
      if (walk == hold->holdNode) {
        for (std::size_t cut = i + 1; cut < out.edges.size(); ++cut) {
          const auto beyond = index.find(out.edges[cut]);
          if (beyond == index.end()) continue;
          cutOut.push_back(beyond->second->a);
          cutOut.push_back(beyond->second->b);
        }
        out.edges.resize(i + 1);
        break;
      }
    }
  }
  // The points the controller placed that the cuts took out of the route.
  std::vector<PlacedPoint> placed = NumberedPoints("via", build.routeVias);
  if (!joinNode.empty() && (build.joinFixed || build.joinChosen)) placed.push_back({joinNode, "join node " + joinNode});
  out.leftOut = LeftOutNote(network, out.edges, out.start, placed, cutOut);
  return out;
}

// The warning for a route that has no way in while the aircraft stands
// more than 80 m from its join node: where the greens begin and how far
// that is from the aircraft. "" when there is a way in, the aircraft is near
// or not known.
std::string WayInMissing(const TaxiNetwork& network, const FtgRouteBuildState& build,
                         const std::vector<FtgJoinRoute>& candidates, std::int32_t picked, const LatLon* aircraft,
                         const ComposedEdges& composed, const EdgesById& index) {
  const FtgJoinRoute* join =
      picked >= 0 && static_cast<std::size_t>(picked) < candidates.size() ? &candidates[picked] : nullptr;
  if (!aircraft || composed.fromAircraft || (join && !join->edges.empty())) return "";
  const std::string& joinNode = build.JoinNode();
  const auto joinAt = network.nodes.find(joinNode);
  if (joinAt == network.nodes.end()) return "";
  const double away = DistanceMetres(*aircraft, joinAt->second);
  if (away <= kAtRouteMetres) return "";
  std::string taxiway;
  if (!composed.edges.empty()) {
    const auto first = index.find(composed.edges.front());
    if (first != index.end() && !first->second->name.empty()) taxiway = " on " + first->second->name;
  }
  return "No way in: the greens begin at node " + joinNode + taxiway + ", " +
         std::to_string(std::lround(away)) + " m from " + build.callsign;
}

}  // namespace


bool MatchesStdRouteRunway(const FtgStandardRoute& route, const std::string& direction, const std::string& runway) {
  if (!direction.empty() && route.dir != "any" && route.dir != direction) return false;
  if (!runway.empty() && !route.rwys.empty()) return Lists(route.rwys, runway);
  return true;
}

std::uint32_t StdRouteColour(std::int32_t n) {
  constexpr std::int32_t count = static_cast<std::int32_t>(std::size(kRouteColours));
  return kRouteColours[((n % count) + count) % count];
}

FtgRouteBuildState LayStdRoute(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                               const std::vector<StopBar>& bars, const std::string& icao, const std::string& callsign,
                               const FtgStandardRoute& route, const LatLon& aircraft, const TaxiGraph* graph,
                               const TaxiNetworkIndex* index) {
  FtgRouteBuildState build;
  build.routeId = route.id;
  build.icao = icao;
  build.callsign = callsign;
  build.netRev = network.pubRev;
  build.routeName = route.name;
  TaxiGraph ownGraph;
  if (!graph) {
    ownGraph = MarkRunwayEdges(network, runways);
    graph = &ownGraph;
  }
  build.path = FindTaxiPath(network, runways, route.nodes, graph);
  if (!build.path.Usable()) return build;
  const FtgJoinNode join = FindJoinNode(network, runways, build.path, static_cast<std::int32_t>(route.nodes.size()),
                                        &aircraft, nullptr, graph, index);
  build.joinIndex = join.nodeIndex;
  build.joinWaypoint = join.routeNodeIndex;
  build.holdCandidates = FindRouteHolds(network, runways, bars, icao, route, build.path, graph);
  return build;
}

void ChooseHolds(FtgRouteBuildState& build, const FtgStandardRoute* route) {
  const FtgHoldCandidate* chosen = build.ChosenHold();
  const std::string keep = chosen ? chosen->barId : std::string();
  const double joinAlong = build.path.nodes.empty() ? 0.0
                           : build.joinIndex >= 0 && static_cast<std::size_t>(build.joinIndex) < build.path.nodes.size()
                               ? build.path.nodes[build.joinIndex].along
                               : 0.0;
  build.holds.clear();

  std::vector<const FtgHoldCandidate*> pool;
  if (route && route->dir != "arr" && !route->exitbars.empty()) {
    for (const FtgHoldCandidate& hold : build.holdCandidates) {
      if (Lists(route->exitbars, hold.barId)) pool.push_back(&hold);
    }
  }
  if (pool.empty()) {
    for (const FtgHoldCandidate& hold : build.holdCandidates) pool.push_back(&hold);
  }
  for (const FtgHoldCandidate* hold : pool) {
    if (hold->along >= joinAlong - kHoldBehindJoinMetres) build.holds.push_back(*hold);
  }

  const bool wasChosen = build.endChosen;
  build.holdIndex = -1;
  build.endChosen = false;
  std::string name = keep;
  if (name.empty() && route && route->endkind == "bar") name = route->endbar;
  if (name.empty()) return;
  for (std::size_t i = 0; i < build.holds.size(); ++i) {
    if (build.holds[i].barId != name) continue;
    build.holdIndex = static_cast<std::int32_t>(i);
    build.endChosen = keep.empty() ? true : wasChosen;
  }
}

StdRouteComposition ComposeStdRoute(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                    const FtgRouteBuildState& build, const FtgStandardRoute& route,
                                    const std::vector<FtgJoinRoute>& candidates, std::int32_t picked,
                                    const LatLon* aircraft, const TaxiNetworkIndex* index) {
  StdRouteComposition composition;
  const EdgesById edges = IndexEdges(network);
  const FtgHoldCandidate* hold = build.ChosenHold();
  const std::string& joinNode = build.JoinNode();

  ComposedEdges composed = ComposeEdges(network, runways, build, candidates, picked, aircraft, edges, index);
  composition.note = std::move(composed.note);
  composition.noteKind = composed.noteKind;
  composition.startNode = composed.start;
  composition.edges = ApplyJunctionCurves(network, composed.edges, composed.start);
  composition.polyline = ChainRouteEdgesFrom(network, composition.edges, composed.start);
  const std::vector<LatLon>& line = composition.polyline;

  // Where the greens end.
  bool endsAtHold = hold != nullptr;
  if (route.endkind == "cap" && route.hasCap && !hold && line.size() >= 2) {
    double offset = 1e18;
    LatLon point;
    double bearing = 0.0;
    const double along = ProjectOntoPolyline(line, route.cap, &offset, &point, &bearing);
    if (along >= kCapFromStartMetres && offset <= kCapOffRouteMetres &&
        along < RouteLengthMetres(line) - kCapBeforeEndMetres)
      composition.greensEnd = FtgGreensEnd{along, point, bearing};
  }
  composition.endLabel = endsAtHold                          ? "HOLD " + hold->barLabel
                         : composition.greensEnd.along >= 0.0 ? "placed point"
                                                              : "end of route";

  // The nodes the preview marks: the vias, or where the picked way in leaves
  // the other candidates; the join; the route's nodes up to the hold.
  std::vector<std::string>& marked = composition.markedNodes;
  if (!build.routeVias.empty()) {
    for (const std::string& via : build.routeVias) MarkNetworkNode(marked, network, via);
  } else if (picked >= 0 && static_cast<std::size_t>(picked) < candidates.size()) {
    const FtgJoinRoute& join = candidates[picked];
    std::string walk = join.startNode;
    for (const std::int32_t id : join.edges) {
      bool unique = true;
      for (std::size_t other = 0; other < candidates.size() && unique; ++other) {
        if (other != static_cast<std::size_t>(picked) && Lists(candidates[other].edges, id)) unique = false;
      }
      const auto edge = edges.find(id);
      if (edge == edges.end()) break;
      walk = OtherEnd(*edge->second, walk);
      if (unique && walk != joinNode) {
        MarkNetworkNode(marked, network, walk);
        break;
      }
    }
  }
  MarkNetworkNode(marked, network, joinNode);
  for (std::size_t r = static_cast<std::size_t>(std::max(build.joinWaypoint, 0)); r < route.nodes.size(); ++r) {
    if (hold && r < build.path.legEnds.size() && build.path.legEnds[r] > hold->along + kMarkSlackMetres) break;
    MarkNetworkNode(marked, network, route.nodes[r]);
  }
  if (hold) MarkNetworkNode(marked, network, hold->holdNode);

  // The greens must reach the hold they stop at.
  if (hold && line.size() >= 2) {
    const auto holdAt = network.nodes.find(hold->holdNode);
    if (holdAt != network.nodes.end()) {
      const double shortBy = DistanceMetres(line.back(), holdAt->second);
      if (shortBy > kReachMetres) {
        composition.note = "The greens do NOT reach " + hold->barLabel + " (" +
                           std::to_string(static_cast<long long>(shortBy)) + " m short) - do not send this";
        composition.noteKind = 1;
      }
    }
  }
  // The greens far from the aircraft with nothing leading there: once the
  // controller settled the join, the note warns, and sending asks again.
  composition.wayInMissing = WayInMissing(network, build, candidates, picked, aircraft, composed, edges);
  if (build.joinChosen && !composition.wayInMissing.empty()) {
    composition.note = AppendRemark(composition.note, composition.wayInMissing);
    composition.noteKind = 1;
  }
  composition.note = AppendRemark(composition.note, composed.leftOut);
  return composition;
}

void MarkNetworkNode(std::vector<std::string>& marked, const TaxiNetwork& network, const std::string& node) {
  if (node.empty() || !network.nodes.count(node) || Lists(marked, node)) return;
  marked.push_back(node);
}
