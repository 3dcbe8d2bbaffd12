/*
 * Relates a taxi path to stop bars and to an aircraft's position. For holds, one search spreads
 * from the path's nodes, its predecessors are walked back to get the branch to a hold node, and
 * bars and runway lists decide which holds count. For the join, the position is projected onto the
 * path, and failing that a search runs from the aircraft towards the path's nodes. Both build a
 * runway-marked graph when the caller passes none.
 */
#include "ftg/network/route_holds.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "ftg/network/route_metric.h"
#include "state/geometry.h"
#include "state/keys.h"

namespace {

// Search distance, not straight-line; a hold at exactly 500 still counts.
constexpr double kHoldReachMetres = 500.0;
constexpr double kBarRadiusMetres = 45.0;
// Bounds the walk back along predecessors; a hold whose branch is longer than 200 edges is
// dropped.
constexpr int kBranchSteps = 200;
constexpr double kOnPathMetres = 60.0;
constexpr double kJoinBehindMetres = 25.0;
constexpr double kLegEndSlackMetres = 1.0;

bool HasDesignator(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The point a hold node is measured to: the middle of the bar's aligned
// points when the network is drawn in the host's frame, else of its nodes.
const LatLon* BarReferencePoint(const StopBar& bar, bool hostFrame) {
  const std::vector<LatLon>& points = hostFrame && !bar.displayPoints.empty() ? bar.displayPoints : bar.nodes;
  if (points.empty()) return nullptr;
  return &points[points.size() / 2];
}

// The airport's bar strictly nearest to `hold` and nearer than 45 m.
const StopBar* NearestBar(const std::vector<const StopBar*>& bars, const LatLon& hold, bool hostFrame) {
  const double cosine = CosineOfLatitude(hold.lat);
  const StopBar* best = nullptr;
  // Starting at the radius makes one comparison serve as limit and contest: a bar at exactly 45 m
  // fails, and of two equally near bars the earlier in the list stays.
  double bestDistance = kBarRadiusMetres;
  for (const StopBar* bar : bars) {
    const LatLon* reference = BarReferencePoint(*bar, hostFrame);
    if (!reference) continue;
    const double distance = FlatDistanceWithCosine(hold, *reference, cosine);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = bar;
    }
  }
  return best;
}

}  // namespace

std::vector<std::string> BarRunwayDesignators(const StopBar& bar) {
  std::vector<std::string> designators;
  for (const std::string& entry : bar.runways) {
    std::string_view rest = entry;
    while (true) {
      const std::size_t slash = rest.find('/');
      // Without a slash, find gives npos and substr takes the whole rest, so an entry naming one
      // runway needs no case of its own. "09L/27R" is read as 09L, then 27R.
      const std::string designator = NormalizeRunwayName(rest.substr(0, slash));
      if (!designator.empty() && !HasDesignator(designators, designator)) designators.push_back(designator);
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  return designators;
}

std::vector<FtgHoldCandidate> FindRouteHolds(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                             const std::vector<StopBar>& bars, const std::string& icao,
                                             const FtgStandardRoute& route, const TaxiPath& path,
                                             const TaxiGraph* graph) {
  std::vector<FtgHoldCandidate> holds;
  if (path.nodes.empty()) return holds;

  // A node the path passes twice keeps its later distance.
  std::unordered_map<std::string, double> alongOf;
  // Seeding the path's nodes at distance 0 makes a hold's search distance the length from its
  // nearest path node, found in one search for the whole path.
  std::vector<SearchSource> sources;
  sources.reserve(path.nodes.size());
  for (const TaxiPathNode& node : path.nodes) {
    alongOf[node.node] = node.along;
    sources.push_back({node.node, 0.0, -1});
  }
  TaxiGraph ownGraph;
  if (!graph) {
    ownGraph = MarkRunwayEdges(network, runways);
    graph = &ownGraph;
  }
  TaxiSearchTables tables;
  // Runway links are allowed here and branches over runway edges are thrown out afterwards, so a
  // hold whose shortest branch uses a runway is dropped even if a longer way round exists.
  ShortestPathOnNetwork(tables, *graph, sources, true);

  std::vector<std::string> routeRunways;
  for (const std::string& runway : route.rwys) {
    std::string designator = NormalizeRunwayName(runway);
    if (!designator.empty()) routeRunways.push_back(std::move(designator));
  }
  const bool arrival = route.dir == "arr";

  std::vector<const StopBar*> airportBars;
  for (const StopBar& bar : bars) {
    if (SameAirportCode(bar.airport, icao)) airportBars.push_back(&bar);
  }
  std::unordered_map<std::int32_t, bool> onRunway;  // edge id -> "rwy", the last edge of an id
  for (const TaxiEdge& edge : network.edges) onRunway[edge.id] = edge.rwy;

  // The hold set has no order of its own; its ids in byte order make the
  // answer the same on every machine.
  std::vector<std::string> holdNodes(network.holdNodes.begin(), network.holdNodes.end());
  std::sort(holdNodes.begin(), holdNodes.end());

  for (const std::string& h : holdNodes) {
    const std::int32_t number = graph->Find(h);
    if (!tables.Reached(number) || tables.nodes[number].distance > kHoldReachMetres) continue;
    const auto position = network.nodes.find(h);
    if (position == network.nodes.end()) continue;

    const StopBar* bar = NearestBar(airportBars, position->second, network.esFrame);
    if (!bar) continue;
    std::vector<std::string> barRunways = BarRunwayDesignators(*bar);
    if (barRunways.empty()) continue;
    // A route without usable runway names skips this filter. For a route on 25L, a bar for 25L
    // alone passes as departure and fails as arrival; a bar for 18 alone does the reverse. A dir
    // other than "arr" counts as departure.
    if (!routeRunways.empty()) {
      const bool inRoute = std::any_of(barRunways.begin(), barRunways.end(),
                                       [&](const std::string& r) { return HasDesignator(routeRunways, r); });
      const bool outside = std::any_of(barRunways.begin(), barRunways.end(),
                                       [&](const std::string& r) { return !HasDesignator(routeRunways, r); });
      if (arrival ? !outside : !inRoute) continue;
    }

    // Back along the search's predecessors to the path.
    std::vector<std::int32_t> branch;
    std::int32_t at = number;
    // A hold on the path itself needs no branch: its edge list stays empty and it is its own join
    // node.
    bool reached = alongOf.count(h) > 0;
    for (int step = 0; step < kBranchSteps && !reached; ++step) {
      const std::int32_t previous = tables.nodes[at].predecessor;
      if (previous < 0) break;
      branch.push_back(tables.nodes[at].predecessorEdge);
      at = previous;
      reached = alongOf.count(graph->nodeIds[at]) > 0;
    }
    if (!reached) continue;
    if (std::any_of(branch.begin(), branch.end(), [&](std::int32_t id) {
          const auto flag = onRunway.find(id);
          return flag != onRunway.end() && flag->second;
        }))
      continue;
    // Gathered from the hold to the path, wanted in travel order from the path to the hold.
    std::reverse(branch.begin(), branch.end());

    const std::string& joinNode = graph->nodeIds[at];
    FtgHoldCandidate hold;
    hold.holdNode = h;
    hold.barId = bar->id;
    hold.barLabel = bar->name.empty() ? bar->id : bar->name;
    hold.barRunways = std::move(barRunways);
    hold.edgeIds = std::move(branch);
    hold.joinNode = joinNode;
    hold.along = alongOf.at(joinNode);
    hold.distance = tables.nodes[number].distance;
    holds.push_back(std::move(hold));
  }
  // The stable sort leaves holds equal in both values in the byte order holdNodes gave them.
  std::stable_sort(holds.begin(), holds.end(), [](const FtgHoldCandidate& x, const FtgHoldCandidate& y) {
    if (x.along != y.along) return x.along < y.along;
    return x.distance < y.distance;
  });
  return holds;
}

// With leg ends 100 and 250, along = 100.6 still gives index 0, as 100 >= 99.6, while 101.5 gives
// 1. The slack keeps a small rounding difference from skipping a route node just reached.
std::int32_t RouteNodeAtOrBeyond(const TaxiPath& path, std::int32_t routeNodeCount, double along) {
  for (std::size_t i = 0; i < path.legEnds.size(); ++i) {
    if (path.legEnds[i] >= along - kLegEndSlackMetres) return static_cast<std::int32_t>(i);
  }
  return routeNodeCount - 1;
}

// A position close enough to the path decides the join even when sources are given; the search
// runs when it does not.
FtgJoinNode FindJoinNode(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways, const TaxiPath& path,
                         std::int32_t routeNodeCount, const LatLon* position,
                         const std::vector<SearchSource>* sources, const TaxiGraph* graph,
                         const TaxiNetworkIndex* index) {
  if (routeNodeCount <= 1 || path.points.size() < 2 || path.nodes.empty()) return {};

  std::int32_t join = -1;
  if (position) {
    double offset = 1e18;
    const double along = ProjectOntoPolyline(path.points, *position, &offset);
    if (along >= 0.0 && offset <= kOnPathMetres) {
      // Stands when the loop finds no node far enough along, so the last node is the join.
      join = static_cast<std::int32_t>(path.nodes.size()) - 1;
      for (std::size_t i = 0; i < path.nodes.size(); ++i) {
        // With along = 130 and nodes at 80, 110 and 200 the limit is 105, so the node at 110 is
        // taken although it lies 20 m behind.
        if (path.nodes[i].along >= along - kJoinBehindMetres) {
          join = static_cast<std::int32_t>(i);
          break;
        }
      }
    }
  }

  if (join < 0) {
    std::vector<SearchSource> starts;
    if (sources && !sources->empty()) {
      starts = *sources;
    } else if (position) {
      const std::int32_t under = NearestNetworkEdge(network, runways, *position, index);
      if (under >= 0) {
        const auto edge = std::find_if(network.edges.begin(), network.edges.end(),
                                       [&](const TaxiEdge& e) { return e.id == under; });
        if (edge != network.edges.end()) {
          // Both ends start with their straight-line metres from the aircraft, so the search
          // weighs leaving the edge either way.
          for (const std::string* end : {&edge->a, &edge->b}) {
            const auto at = network.nodes.find(*end);
            if (at != network.nodes.end()) starts.push_back({*end, DistanceMetres(*position, at->second), -1});
          }
        }
      }
      std::string message;
      std::string snapped = SnapToTaxiNetwork(network, runways, *position, message, index);
      if (!snapped.empty()) starts.push_back({std::move(snapped), 0.0, -1});
    }
    if (starts.empty()) return {};

    TaxiGraph ownGraph;
    if (!graph) {
      ownGraph = MarkRunwayEdges(network, runways);
      graph = &ownGraph;
    }
    TaxiSearchTables tables;
    ShortestPathOnNetwork(tables, *graph, starts, false);
    // Strictly smaller keeps the earliest path node on a tie, which also settles a node the path
    // passes twice.
    double best = TaxiSearchTables::kUnreached;
    for (std::size_t i = 0; i < path.nodes.size(); ++i) {
      const std::int32_t number = graph->Find(path.nodes[i].node);
      if (tables.Reached(number) && tables.nodes[number].distance < best) {
        best = tables.nodes[number].distance;
        join = static_cast<std::int32_t>(i);
      }
    }
    if (join < 0) return {};
  }
  return {join, RouteNodeAtOrBeyond(path, routeNodeCount, path.nodes[join].along)};
}
