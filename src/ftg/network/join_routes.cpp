// ftg/network/: the taxi graph, shortest paths, snapping, route geometry and metric, join routes,
// holding points and the standard route's composition; pure functions over the network's records.
#include "ftg/network/join_routes.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "ftg/network/route_geometry.h"
#include "ftg/network/route_metric.h"
#include "ftg/network/shortest_paths.h"
#include "state/geometry.h"

namespace {

constexpr double kViaReachMetres = 900.0;  // forward distance of a via node
constexpr int kOptionsPerRoute = 6;        // candidates tried per route offered
constexpr double kLeaveMetres = 25.0;      // the point a route leaves the aircraft by
// The comparison is strict, so a route leaving at exactly 90 degrees to the heading is not behind.
constexpr double kBehindDegrees = 90.0;
// Bounds both the label and the search for repeats, so a taxiway that recurs after the third name
// does not matter.
constexpr std::size_t kDescribedTaxiways = 3;

using EdgeIndex = std::unordered_map<std::int32_t, const TaxiEdge*>;

// The first edge of each id: the edge a scan of the list would find.
EdgeIndex FirstEdgeIndex(const TaxiNetwork& network) {
  EdgeIndex index;
  index.reserve(network.edges.size());
  // try_emplace leaves an id that is already present alone. The pointers lead into network.edges,
  // so the index is valid only while that vector is unchanged.
  for (const TaxiEdge& edge : network.edges) index.try_emplace(edge.id, &edge);
  return index;
}

// Names the taxiways in route order and merges neighbours. Unknown ids and unnamed edges are
// skipped without ending a run: A, unnamed, A gives one A, while A, B, A stays three names.
std::vector<std::string> TaxiwaysOf(const EdgeIndex& index, const std::vector<std::int32_t>& edgeIds) {
  std::vector<std::string> names;
  for (const std::int32_t id : edgeIds) {
    const auto edge = index.find(id);
    if (edge == index.end() || edge->second->name.empty()) continue;
    if (names.empty() || names.back() != edge->second->name) names.push_back(edge->second->name);
  }
  return names;
}

// A, B, A is a repeat; A, B, C, A is not, because the fourth name lies beyond the limit.
bool RepeatsEarly(const std::vector<std::string>& names) {
  for (std::size_t i = 1; i < std::min(names.size(), kDescribedTaxiways); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (names[i] == names[j]) return true;
    }
  }
  return false;
}

// A, B, C, D becomes "A - B - C"; a route with no named edge reads "direct".
std::string DescribeTaxiways(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < std::min(names.size(), kDescribedTaxiways); ++i) {
    if (i > 0) text += " - ";
    text += names[i];
  }
  return text.empty() ? "direct" : text;
}

// Cuts the stretch between two visits to the same node until no node occurs twice. Edge k must
// join nodes k and k + 1. Nodes 5, 7, 9, 7, 3 with edges 10, 11, 12, 13 repeat node 7 at j = 1 and
// i = 3; removing nodes 2 to 3 and edges 1 to 2 leaves 5, 7, 3 with 10, 13.
template <typename Node>
void CutLoops(std::vector<Node>& nodes, std::vector<std::int32_t>& edges) {
  while (true) {
    std::unordered_map<Node, std::size_t> seen;
    std::size_t i = 0;
    std::size_t j = 0;
    for (; i < nodes.size(); ++i) {
      const auto [it, first] = seen.emplace(nodes[i], i);
      if (!first) {
        j = it->second;
        break;
      }
    }
    if (i == nodes.size()) return;
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(j + 1), nodes.begin() + static_cast<std::ptrdiff_t>(i + 1));
    // Clamped so that an edge list shorter than the node list cannot be erased past its end.
    const std::size_t from = std::min(j, edges.size());
    const std::size_t to = std::min(i, edges.size());
    edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(from), edges.begin() + static_cast<std::ptrdiff_t>(to));
  }
}

// The list being built, with the duplicate keys of its routes.
class JoinOffer {
 public:
  // Network, index and target are held by reference and must outlive the offer; position and
  // heading are copies.
  JoinOffer(const TaxiNetwork& network, const EdgeIndex& index, const std::string& target, const LatLon& position,
            double heading)
      : network_(network), index_(index), target_(target), position_(position), heading_(heading) {}

  // Adds the route unless it repeats a taxiway early, comes to nothing after
  // the junction curves, or has the edges or the taxiway names of one
  // already listed.
  void AddJoinCandidate(const std::vector<std::int32_t>& edgeIds, const std::string& startNode,
                        const std::string& message) {
    if (edgeIds.empty()) return;
    // Tested on the edges as searched, before the curves are applied; the names for label and key
    // are taken again from the curved edges.
    if (RepeatsEarly(TaxiwaysOf(index_, edgeIds))) return;
    std::vector<std::int32_t> edges = ApplyJunctionCurves(network_, edgeIds, startNode);
    if (edges.empty()) return;
    const std::vector<std::string> names = TaxiwaysOf(index_, edges);
    std::string key;
    // The separator keeps the names A, BC apart from AB, C, which would otherwise give the same
    // key.
    for (const std::string& name : names) key += name + '\x1F';
    for (std::size_t i = 0; i < routes_.size(); ++i) {
      // The route listed first stays, so the order in which candidates are offered decides between
      // duplicates.
      if (routes_[i].edges == edges || keys_[i] == key) return;
    }
    FtgJoinRoute route;
    route.label = DescribeTaxiways(names);
    route.startNode = startNode;
    route.message = message;
    // Measures the whole chained line, including any part of the first edge that lies behind the
    // aircraft.
    route.lengthM = PolylineMetres(OrientFromAircraft(network_, position_, edges));
    route.startsBehind = RouteStartsBehind(heading_, network_, target_, position_, edges);
    // Moved only now, because the length and the direction test above still read the edges.
    route.edges = std::move(edges);
    routes_.push_back(std::move(route));
    keys_.push_back(std::move(key));
  }

  std::size_t size() const { return routes_.size(); }
  // Empties the offer, so it is the last call made on it.
  std::vector<FtgJoinRoute> Take() { return std::move(routes_); }

 private:
  const TaxiNetwork& network_;
  const EdgeIndex& index_;
  const std::string& target_;
  const LatLon position_;
  const double heading_;
  std::vector<FtgJoinRoute> routes_;
  std::vector<std::string> keys_;
};

// One route through a via node before it becomes a candidate.
struct FtgPathOption {
  std::vector<std::int32_t> edges;
  std::string startNode;
  double cost = 0.0;  // forward metres to the via node plus backward metres from it
};

// Trims the offer to the best maxCount routes and places their labels.
void FinishOffer(std::vector<FtgJoinRoute>& routes, const TaxiNetwork& network, const EdgeIndex& index,
                 const LatLon& position, int maxCount) {
  if (routes.empty()) return;
  // Routes that start behind go only when at least one starts ahead; if all start behind, all
  // stay, so the flight is still offered something.
  if (std::any_of(routes.begin(), routes.end(), [](const FtgJoinRoute& r) { return !r.startsBehind; })) {
    std::erase_if(routes, [](const FtgJoinRoute& r) { return r.startsBehind; });
  }
  // Measured after the removal above, so a short route behind the aircraft does not tighten the
  // limit for those ahead.
  double shortest = routes.front().lengthM;
  for (const FtgJoinRoute& route : routes) shortest = std::min(shortest, route.lengthM);
  KeepNearBestRoutes(routes, shortest);
  std::stable_sort(routes.begin(), routes.end(),
                   [](const FtgJoinRoute& x, const FtgJoinRoute& y) { return x.lengthM < y.lengthM; });
  // A negative maxCount is treated as zero and empties the list.
  if (routes.size() > static_cast<std::size_t>(std::max(maxCount, 0))) routes.resize(std::max(maxCount, 0));

  // A label sits on an edge of its own route that no other route shares, so
  // the labels of neighbouring routes do not pile up on a common stretch.
  std::unordered_map<std::int32_t, int> routesWith;
  // Counted after trimming, so edges shared only with a dropped route are free to carry a label.
  for (const FtgJoinRoute& route : routes) {
    // The set counts an edge once per route, even if the route uses it twice; a plain count would
    // make such an edge look shared.
    for (const std::int32_t id : std::unordered_set<std::int32_t>(route.edges.begin(), route.edges.end())) {
      ++routesWith[id];
    }
  }
  for (FtgJoinRoute& route : routes) {
    const std::unordered_set<std::int32_t> own(route.edges.begin(), route.edges.end());
    for (const std::int32_t id : route.edges) {
      const auto edge = index.find(id);
      if (routesWith[id] != 1 || edge == index.end() || edge->second->points.empty()) continue;
      // The middle vertex, not the middle by length: of five points, index 2.
      route.labelPoint = edge->second->points[edge->second->points.size() / 2];
      route.hasLabelPoint = true;
      break;
    }
    if (route.hasLabelPoint) continue;
    // Reached when no edge of the route is both unshared and drawable. The label then goes a third
    // of the way along the vertices, counted from the end nearer the aircraft: of nine points,
    // index 3.
    std::vector<LatLon> line = ChainRouteEdges(network, route.edges);
    if (line.empty()) continue;
    if (DistanceMetres(position, line.front()) > DistanceMetres(position, line.back()))
      std::reverse(line.begin(), line.end());
    route.labelPoint = line[line.size() / 3];
    route.hasLabelPoint = true;
  }
}

}  // namespace

// Indexes the whole network on each call, whereas BuildRouteFromAircraft makes one index and uses
// it for all its candidates.
std::vector<std::string> ListRouteTaxiways(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds) {
  return TaxiwaysOf(FirstEdgeIndex(network), edgeIds);
}

bool HasRepeatedTaxiway(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds) {
  return RepeatsEarly(ListRouteTaxiways(network, edgeIds));
}

std::string DescribeJoinRoute(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds) {
  return DescribeTaxiways(ListRouteTaxiways(network, edgeIds));
}

// Chained edges may come out in either direction, so the line is turned to begin at the end nearer
// the aircraft. On a tie it stays as chained.
std::vector<LatLon> OrientFromAircraft(const TaxiNetwork& network, const LatLon& position,
                                       const std::vector<std::int32_t>& edgeIds) {
  std::vector<LatLon> line = ChainRouteEdges(network, edgeIds);
  if (line.size() >= 2) {
    const double cosine = CosineOfLatitude(position.lat);
    if (FlatDistanceWithCosine(position, line.back(), cosine) < FlatDistanceWithCosine(position, line.front(), cosine))
      std::reverse(line.begin(), line.end());
  }
  return line;
}

// Turns the line to end at the target, skips what the aircraft has passed or stands on, and
// compares the bearing to the first remaining vertex with the heading.
bool RouteStartsBehind(double heading, const TaxiNetwork& network, const std::string& target, const LatLon& position,
                       const std::vector<std::int32_t>& edgeIds) {
  // A negative or non-finite heading means it is unknown; the route then counts as ahead and is
  // not dropped.
  if (heading < 0.0 || !std::isfinite(heading)) return false;
  std::vector<LatLon> line = ChainRouteEdges(network, edgeIds);
  if (line.size() < 2) return false;
  const auto end = network.nodes.find(target);
  if (end != network.nodes.end()) {
    const double cosine = CosineOfLatitude(end->second.lat);
    // The target decides the direction here, not the aircraft, which may stand in the middle of
    // the first edge. A target missing from the network leaves the line as chained.
    if (FlatDistanceWithCosine(end->second, line.front(), cosine) <
        FlatDistanceWithCosine(end->second, line.back(), cosine))
      std::reverse(line.begin(), line.end());
  }
  const double along = ProjectOntoPolyline(line, position);
  const double cosine = CosineOfLatitude(position.lat);
  double walked = 0.0;
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    walked += DistanceMetres(line[i], line[i + 1]);
    const LatLon& point = line[i + 1];
    // With the aircraft on a straight line at 40 m and vertices at 30, 55 and 120 m, the first is
    // passed, the second is only 15 m away, and the third gives the bearing. A negative projection
    // leaves only the distance test.
    if ((along >= 0.0 && walked <= along) || FlatDistanceWithCosine(position, point, cosine) < kLeaveMetres) continue;
    const double north = (point.lat - position.lat) * kMetresPerDegree;
    const double east = (point.lon - position.lon) * kMetresPerDegree * cosine;
    // East before north makes the angle run clockwise from north: due east gives 90, due west
    // gives -90 and so 270.
    const double bearing = std::fmod(std::atan2(east, north) * 180.0 / kPiP1 + 360.0, 360.0);
    double difference = std::fabs(bearing - std::fmod(heading, 360.0));
    // Takes the shorter way round: bearing 350 against heading 10 differs by 340, which becomes
    // 20.
    if (difference > 180.0) difference = 360.0 - difference;
    return difference > kBehindDegrees;
  }
  // Every vertex is passed or within reach, so there is no direction to judge.
  return false;
}

void RemoveRouteLoops(std::vector<std::string>& nodes, std::vector<std::int32_t>& edges) { CutLoops(nodes, edges); }

void KeepNearBestRoutes(std::vector<FtgJoinRoute>& routes, double shortestM) {
  // The fixed part gives short routes room: a shortest of 100 m allows 410 m, one of 1000 m allows
  // 1850 m.
  const double limit = 1.6 * shortestM + 250.0;
  std::erase_if(routes, [limit](const FtgJoinRoute& route) { return route.lengthM > limit; });
}

// Offers the direct route first, then routes by way of nodes near the aircraft. One search spreads
// from the aircraft and one from the target; each node reached by both joins its two halves into a
// route. The cheapest go through JoinOffer, and FinishOffer makes the final choice.
std::vector<FtgJoinRoute> BuildRouteFromAircraft(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                                 const LatLon& position, double heading, const std::string& fallback,
                                                 const std::string& target, int maxCount, const TaxiGraph* graph,
                                                 const TaxiNetworkIndex* index) {
  if (target.empty() || network.edges.empty()) return {};
  // Declared outside the branch because graph may point to it until the function returns.
  TaxiGraph ownGraph;
  if (!graph) {
    ownGraph = MarkRunwayEdges(network, runways);
    graph = &ownGraph;
  }
  const EdgeIndex edgeIndex = FirstEdgeIndex(network);
  JoinOffer offer(network, edgeIndex, target, position, heading);

  // The direct route off the edge under the aircraft.
  {
    std::string message;
    std::string start;
    const std::vector<std::int32_t> direct =
        StartEdgeFromPosition(network, runways, position, fallback, target, message, &start, graph, index);
    // Offered before the others, so it is the one kept when a later route has the same edges or
    // names, and its message stays with it.
    offer.AddJoinCandidate(direct, start.empty() ? fallback : start, message);
  }

  // The searches start at both ends of the edge under the aircraft, each at
  // its distance and tagged with that edge, or at the snapped node.
  std::vector<SearchSource> sources;
  // Below zero when no edge is found. An id that the index does not know leaves the sources empty,
  // and only the direct route is offered.
  const std::int32_t under = NearestNetworkEdge(network, runways, position, index);
  const TaxiEdge* underEdge = nullptr;
  if (under >= 0) {
    const auto edge = edgeIndex.find(under);
    if (edge != edgeIndex.end()) underEdge = edge->second;
  }
  if (underEdge) {
    // Starting from both ends lets the search find ways out in either direction along the edge.
    for (const std::string* end : {&underEdge->a, &underEdge->b}) {
      const auto at = network.nodes.find(*end);
      if (at != network.nodes.end()) sources.push_back({*end, DistanceMetres(position, at->second), under});
    }
  } else if (under < 0 && !fallback.empty()) {
    sources.push_back({fallback, 0.0, -1});
  }

  std::vector<FtgJoinRoute> routes;
  if (!sources.empty()) {
    // Searching outward from the target gives the distance from every reached node in one run,
    // instead of one search per via node.
    const std::vector<SearchSource> fromTarget{{target, 0.0, -1}};
    // Runways only when the target cannot be reached without them.
    TaxiSearchTables backward;
    ShortestPathOnNetwork(backward, *graph, fromTarget, false);
    const bool allowRunway = std::none_of(sources.begin(), sources.end(),
                                          [&](const SearchSource& s) { return backward.Reached(s.node); });
    if (allowRunway) ShortestPathOnNetwork(backward, *graph, fromTarget, true);
    TaxiSearchTables forward;
    // Uses the same runway permission as the backward search, so both halves of a route follow one
    // rule.
    ShortestPathOnNetwork(forward, *graph, sources, allowRunway);

    std::vector<FtgPathOption> options;
    std::vector<std::int32_t> nodes;
    for (std::int32_t v = 0; v < static_cast<std::int32_t>(graph->NodeCount()); ++v) {
      if (!forward.Reached(v) || forward.nodes[v].distance > kViaReachMetres || !backward.Reached(v)) continue;
      FtgPathOption option;
      nodes.assign(1, v);
      // Predecessors lead from the via node back to the start, so this half is collected in
      // reverse and turned round below.
      for (std::int32_t at = v; forward.nodes[at].predecessor >= 0; at = forward.nodes[at].predecessor) {
        option.edges.push_back(forward.nodes[at].predecessorEdge);
        nodes.push_back(forward.nodes[at].predecessor);
      }
      std::reverse(nodes.begin(), nodes.end());
      std::reverse(option.edges.begin(), option.edges.end());
      // In this search predecessors lead towards the target, so the second half is already in
      // order. Start 1, 2, via 3, then 5 and target 6 gives 1, 2, 3, 5, 6.
      for (std::int32_t at = v; backward.nodes[at].predecessor >= 0; at = backward.nodes[at].predecessor) {
        option.edges.push_back(backward.nodes[at].predecessorEdge);
        nodes.push_back(backward.nodes[at].predecessor);
      }
      // A via node off the shortest way is entered and left over the same stretch: 1, 2, 3, 2, 6
      // becomes 1, 2, 6. Many via nodes thus give the same route, which the offer drops as a
      // duplicate.
      CutLoops(nodes, option.edges);

      // A route that does not begin on the edge under the aircraft first
      // runs along it, from its far end.
      option.startNode = graph->nodeIds[nodes.front()];
      // The edge under the aircraft as tagged on the source, or -1 when the search began at the
      // fallback node.
      const std::int32_t tag = forward.nodes[v].origin;
      if (tag >= 0 && (option.edges.empty() || option.edges.front() != tag)) {
        option.edges.insert(option.edges.begin(), tag);
        const auto start = edgeIndex.find(tag);
        if (start != edgeIndex.end()) {
          // For an edge from a to b and a route that begins at a, the edge is run from b to a, so
          // the start becomes b.
          if (option.startNode == start->second->a) option.startNode = start->second->b;
          else if (option.startNode == start->second->b) option.startNode = start->second->a;
        }
      }
      // Happens when the fallback node is itself the target.
      if (option.edges.empty()) continue;
      // Taken from the search distances, so it still includes any loop cut above. It only sets the
      // order of trial; the final order uses the measured length.
      option.cost = forward.nodes[v].distance + backward.nodes[v].distance;
      options.push_back(std::move(option));
    }
    std::stable_sort(options.begin(), options.end(),
                     [](const FtgPathOption& x, const FtgPathOption& y) { return x.cost < y.cost; });
    // For a maxCount of 3 up to 18 accepted candidates are gathered, which leaves FinishOffer
    // enough after it drops those behind or too long.
    const std::size_t enough = static_cast<std::size_t>(kOptionsPerRoute) * static_cast<std::size_t>(std::max(maxCount, 0));
    for (const FtgPathOption& option : options) {
      // Counts accepted routes, the direct one included; rejected duplicates do not use up the
      // allowance.
      if (offer.size() >= enough) break;
      offer.AddJoinCandidate(option.edges, option.startNode, "");
    }
  }
  routes = offer.Take();
  FinishOffer(routes, network, edgeIndex, position, maxCount);
  return routes;
}
