/*
 * Finds the cheapest taxi routes over a graph of nodes and links with Dijkstra's search. One
 * search starts from many sources and fills tables that can be asked about a node afterwards; the
 * other runs between two nodes and stops at its goal. The runway-free path uses the second, first
 * without runway links, then with them to learn how far a route gets before a runway. The taxi
 * path asks for that between neighbouring route nodes and joins the edges' points into one
 * measured line.
 */
#include "ftg/shortest_paths.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <unordered_map>
#include <utility>

#include "ftg/route_metric.h"

namespace {

// A new cost must be lower by more than this to replace a recorded one, so rounding differences do
// not requeue a node, and of two equal routes the one found first stays.
constexpr double kCostSlack = 1e-9;
constexpr double kNoDistance = 1e18;

// (cost, node number): nodes are numbered in byte order of their ids, so
// the smallest pair is the cheapest node with the smallest id.
using OpenEntry = std::pair<double, std::int32_t>;
using OpenList = std::priority_queue<OpenEntry, std::vector<OpenEntry>, std::greater<OpenEntry>>;

OpenList MakeOpenList(std::size_t capacity) {
  std::vector<OpenEntry> storage;
  storage.reserve(capacity);
  return OpenList(std::greater<OpenEntry>(), std::move(storage));
}

bool Improves(double cost, double recorded) { return recorded == TaxiSearchTables::kUnreached || cost < recorded - kCostSlack; }

const TaxiEdge* EdgeById(const std::unordered_map<std::int32_t, const TaxiEdge*>& index, std::int32_t id) {
  const auto it = index.find(id);
  return it == index.end() ? nullptr : it->second;
}

const LatLon* NodePosition(const TaxiNetwork& network, const std::string& node) {
  const auto it = network.nodes.find(node);
  return it == network.nodes.end() ? nullptr : &it->second;
}

}  // namespace

bool TaxiSearchTables::Reached(const std::string& node) const { return graph && Reached(graph->Find(node)); }

double TaxiSearchTables::DistanceTo(const std::string& node) const {
  const std::int32_t n = graph ? graph->Find(node) : -1;
  return Reached(n) ? distance[n] : kNoDistance;
}

std::string TaxiSearchTables::PredecessorOf(const std::string& node) const {
  const std::int32_t n = graph ? graph->Find(node) : -1;
  return Reached(n) && predecessor[n] >= 0 ? graph->nodeIds[predecessor[n]] : std::string();
}

std::int32_t TaxiSearchTables::PredecessorEdgeOf(const std::string& node) const {
  const std::int32_t n = graph ? graph->Find(node) : -1;
  return Reached(n) && predecessor[n] >= 0 ? predecessorEdge[n] : -1;
}

std::int32_t TaxiSearchTables::OriginOf(const std::string& node) const {
  const std::int32_t n = graph ? graph->Find(node) : -1;
  return Reached(n) ? origin[n] : -1;
}

TaxiSearchTables& ShortestPathOnNetwork(TaxiSearchTables& tables, const TaxiGraph& graph,
                                        const std::vector<SearchSource>& sources, bool allowRunway) {
  const std::size_t count = graph.NodeCount();
  // The tables keep this pointer to turn names into node numbers, so the graph must outlive them
  // in place and unchanged.
  tables.graph = &graph;
  tables.distance.assign(count, TaxiSearchTables::kUnreached);
  tables.predecessor.assign(count, -1);
  tables.predecessorEdge.assign(count, -1);
  tables.origin.assign(count, -1);

  OpenList open = MakeOpenList(count + sources.size());
  for (const SearchSource& source : sources) {
    const std::int32_t node = graph.Find(source.node);
    if (node < 0 || !std::isfinite(source.startCost)) continue;
    // Of several sources at one node the cheapest counts, the first on a tie: with start costs 5,
    // 3 and 3 the second's tag stays, and the queued 5 is later skipped as stale.
    if (tables.Reached(node) && !(tables.distance[node] > source.startCost)) continue;
    tables.distance[node] = source.startCost;
    tables.origin[node] = source.tag;
    open.emplace(source.startCost, node);
  }
  while (!open.empty()) {
    const auto [cost, node] = open.top();
    open.pop();
    // Queued costs are not updated; a better one is queued beside the old. A node queued at 12 and
    // then at 9 is handled at 9, and the 12 is dropped here.
    if (cost > tables.distance[node] + kCostSlack) continue;  // stale
    for (const TaxiLink& link : graph.LinksOf(node)) {
      if (link.runway && !allowRunway) continue;
      const double reach = cost + link.cost;
      if (!Improves(reach, tables.distance[link.neighbour])) continue;
      tables.distance[link.neighbour] = reach;
      tables.predecessor[link.neighbour] = node;
      tables.predecessorEdge[link.neighbour] = link.edgeId;
      // The source's tag travels with the path. A source can itself be overtaken: one starting at
      // 10 that another reaches at 2 + 3 = 5 takes the other's tag and gains a predecessor.
      tables.origin[link.neighbour] = tables.origin[node];
      open.emplace(reach, link.neighbour);
    }
  }
  return tables;
}

bool SearchNodeToNode(const std::string& from, const std::string& to, const TaxiGraph& graph, bool allowRunway,
                      std::vector<std::int32_t>& edges, std::vector<bool>& runwayLinks) {
  edges.clear();
  runwayLinks.clear();
  // Success with no edges, so callers must go by the return value and not by whether `edges` is
  // empty.
  if (from == to) return true;
  const std::int32_t start = graph.Find(from);
  const std::int32_t goal = graph.Find(to);
  if (start < 0 || goal < 0) return false;

  struct Step {
    double distance = TaxiSearchTables::kUnreached;
    std::int32_t predecessor = -1;
    const TaxiLink* link = nullptr;  // the link that reached the node
  };
  std::vector<Step> steps(graph.NodeCount());
  OpenList open = MakeOpenList(graph.NodeCount());
  steps[start].distance = 0.0;
  open.emplace(0.0, start);
  while (!open.empty()) {
    const auto [cost, node] = open.top();
    open.pop();
    // Tested when the goal leaves the queue, not when it is first reached, because a cheaper way
    // may still turn up: reached at 10, then at 8, it leaves at 8. This needs link costs that are
    // not negative.
    if (node == goal) break;
    if (cost > steps[node].distance + kCostSlack) continue;  // stale
    for (const TaxiLink& link : graph.LinksOf(node)) {
      if (link.runway && !allowRunway) continue;
      const double reach = cost + link.cost;
      Step& next = steps[link.neighbour];
      if (!Improves(reach, next.distance)) continue;
      next = Step{reach, node, &link};
      open.emplace(reach, link.neighbour);
    }
  }
  if (steps[goal].distance == TaxiSearchTables::kUnreached) return false;

  // Back along the predecessors; a path never has more links than the graph
  // has nodes.
  for (std::int32_t node = goal; node != start;) {
    const Step& step = steps[node];
    if (step.predecessor < 0 || edges.size() >= graph.NodeCount()) {
      edges.clear();
      runwayLinks.clear();
      return false;
    }
    edges.push_back(step.link->edgeId);
    runwayLinks.push_back(step.link->runway);
    node = step.predecessor;
  }
  std::reverse(edges.begin(), edges.end());
  std::reverse(runwayLinks.begin(), runwayLinks.end());
  return true;
}

// An empty result with an empty message means no path, or ends that are equal or unnamed. With a
// graph given, `runways` goes unread, so the graph must already carry the runway marks.
std::vector<std::int32_t> FindRunwayFreePath(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                             const std::string& from, const std::string& to, std::string& message,
                                             const TaxiGraph* graph) {
  message.clear();
  if (from.empty() || to.empty() || from == to) return {};
  TaxiGraph built;
  if (!graph) {
    built = MarkRunwayEdges(network, runways);
    graph = &built;
  }
  std::vector<std::int32_t> edges;
  std::vector<bool> runwayLinks;
  if (SearchNodeToNode(from, to, *graph, false, edges, runwayLinks)) return edges;
  if (!SearchNodeToNode(from, to, *graph, true, edges, runwayLinks)) return {};
  const auto firstRunway = std::find(runwayLinks.begin(), runwayLinks.end(), true);
  if (firstRunway == runwayLinks.end()) return edges;
  const auto cut = firstRunway - runwayLinks.begin();
  if (cut == 0) {
    message = kRouteStartsAcrossRunway;
    return {};
  }
  message = kNoRunwayFreeRoute;
  // Keeps the edges before the first runway link: flags false, false, true, false give a cut of 2,
  // so the path ends short of the runway and not at `to`.
  edges.resize(static_cast<std::size_t>(cut));
  return edges;
}

TaxiPath FindTaxiPath(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                      const std::vector<std::string>& routeNodes, const TaxiGraph* graph) {
  TaxiPath path;
  // Starts with 0 and gains one entry per leg. A leg without a path repeats the total: legs of
  // 100, none and 50 give 0, 100, 100, 150.
  path.legEnds.push_back(0.0);
  if (routeNodes.size() < 2) return path;
  TaxiGraph built;
  if (!graph) {
    built = MarkRunwayEdges(network, runways);
    graph = &built;
  }
  // A repeated id: the last edge of the list.
  std::unordered_map<std::int32_t, const TaxiEdge*> byId;
  for (const TaxiEdge& edge : network.edges) byId[edge.id] = &edge;

  double total = 0.0;
  for (std::size_t i = 0; i + 1 < routeNodes.size(); ++i) {
    const std::string& from = routeNodes[i];
    const std::string& to = routeNodes[i + 1];
    std::string legMessage;
    const std::vector<std::int32_t> legEdges = FindRunwayFreePath(network, runways, from, to, legMessage, graph);
    if (!legMessage.empty() && path.message.empty()) path.message = legMessage;
    if (legEdges.empty()) {
      path.legEnds.push_back(total);
      if (path.message.empty()) path.message = "No taxi path " + from + " -> " + to;
      continue;
    }

    std::string current = from;
    double legLength = 0.0;
    std::vector<LatLon> leg;
    if (path.nodes.empty()) path.nodes.push_back({from, total});
    for (const std::int32_t id : legEdges) {
      const TaxiEdge* edge = EdgeById(byId, id);
      if (!edge) continue;
      std::vector<LatLon> points = edge->points;
      const LatLon* reference = nullptr;
      if (!leg.empty()) {
        reference = &leg.back();
      } else if (!path.points.empty()) {
        reference = &path.points.back();
      } else {
        reference = NodePosition(network, from);
      }
      // An edge's points are stored in one direction, so they are turned when the last lies nearer
      // the reference: 80 from the front and 0 from the back reverses them. On a tie, or without a
      // reference, the stored order stays.
      if (reference && !points.empty() &&
          FlatDistance(*reference, points.front(), points.front().lat) >
              FlatDistance(*reference, points.back(), points.back().lat)) {
        std::reverse(points.begin(), points.end());
      }
      // Index of the last point before this edge, so only the segments it adds are measured, the
      // joint included: with 3 points held and 2 added, the pairs 2-3 and 3-4.
      const std::size_t before = leg.empty() ? 0 : leg.size() - 1;
      for (const LatLon& point : points) {
        if (leg.empty() || !(point == leg.back())) leg.push_back(point);
      }
      for (std::size_t k = before; k + 1 < leg.size(); ++k) legLength += FlatDistance(leg[k], leg[k + 1], leg[k].lat);
      // An edge may be travelled either way, so the node reached is the end that is not the
      // current one.
      current = edge->a == current ? edge->b : edge->a;
      path.nodes.push_back({current, total + legLength});
      path.edgeIds.push_back(id);
    }
    total += legLength;
    const auto first = leg.begin() + (path.points.empty() || leg.empty() ? 0 : 1);
    path.points.insert(path.points.end(), first, leg.end());
    path.legEnds.push_back(total);
  }
  return path;
}
