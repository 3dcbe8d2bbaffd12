#include "ftg/network/shortest_paths.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "ftg/network/route_metric.h"

namespace {

constexpr double kCostSlack = 1e-9;
constexpr double kNoDistance = 1e18;

// The open list: every reached node not yet expanded, once, with its cost,
// ordered by cost and, of equal costs, by the smaller node number, which is
// the smaller id in byte order. A node whose cost drops moves up in place,
// so no entry ever goes stale. A four-way heap: half the levels of a binary
// one for the same work per level.
class OpenList {
 public:
  explicit OpenList(std::size_t nodes) : slot_(nodes, -1) { heap_.reserve(std::min<std::size_t>(nodes, 1024)); }

  bool Empty() const { return heap_.empty(); }

  // `node` was reached at `cost`, or its cost dropped to it.
  void Update(std::int32_t node, double cost) {
    std::int32_t at = slot_[node];
    if (at < 0) {
      at = static_cast<std::int32_t>(heap_.size());
      heap_.push_back({});
    }
    SiftUp(at, {cost, node});
  }

  // The first node, taken out.
  std::int32_t Pop() {
    const std::int32_t first = heap_.front().node;
    slot_[first] = -1;
    const Entry last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) SiftDown(0, last);
    return first;
  }

 private:
  struct Entry {
    double cost;
    std::int32_t node;
  };
  static bool Before(const Entry& a, const Entry& b) { return a.cost < b.cost || (a.cost == b.cost && a.node < b.node); }
  void Place(std::int32_t at, const Entry& entry) {
    heap_[at] = entry;
    slot_[entry.node] = at;
  }
  void SiftUp(std::int32_t at, const Entry& entry) {
    while (at > 0) {
      const std::int32_t parent = (at - 1) / 4;
      if (!Before(entry, heap_[parent])) break;
      Place(at, heap_[parent]);
      at = parent;
    }
    Place(at, entry);
  }
  void SiftDown(std::int32_t at, const Entry& entry) {
    const auto size = static_cast<std::int32_t>(heap_.size());
    while (true) {
      const std::int32_t first = 4 * at + 1;
      if (first >= size) break;
      std::int32_t best = first;
      const std::int32_t end = std::min(first + 4, size);
      for (std::int32_t child = first + 1; child < end; ++child) {
        if (Before(heap_[child], heap_[best])) best = child;
      }
      if (!Before(heap_[best], entry)) break;
      Place(at, heap_[best]);
      at = best;
    }
    Place(at, entry);
  }

  std::vector<Entry> heap_;
  std::vector<std::int32_t> slot_;  // where each node stands in heap_, -1 when not in it
};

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
  return Reached(n) ? nodes[n].distance : kNoDistance;
}

std::string TaxiSearchTables::PredecessorOf(const std::string& node) const {
  const std::int32_t n = graph ? graph->Find(node) : -1;
  return Reached(n) && nodes[n].predecessor >= 0 ? graph->nodeIds[nodes[n].predecessor] : std::string();
}

std::int32_t TaxiSearchTables::PredecessorEdgeOf(const std::string& node) const {
  const std::int32_t n = graph ? graph->Find(node) : -1;
  return Reached(n) && nodes[n].predecessor >= 0 ? nodes[n].predecessorEdge : -1;
}

std::int32_t TaxiSearchTables::OriginOf(const std::string& node) const {
  const std::int32_t n = graph ? graph->Find(node) : -1;
  return Reached(n) ? nodes[n].origin : -1;
}

TaxiSearchTables& ShortestPathOnNetwork(TaxiSearchTables& tables, const TaxiGraph& graph,
                                        const std::vector<SearchSource>& sources, bool allowRunway) {
  tables.graph = &graph;
  tables.nodes.assign(graph.NodeCount(), TaxiSearchTables::Reach{});
  std::vector<TaxiSearchTables::Reach>& reached = tables.nodes;

  OpenList open(graph.NodeCount());
  for (const SearchSource& source : sources) {
    const std::int32_t node = graph.Find(source.node);
    if (node < 0 || !std::isfinite(source.startCost)) continue;
    if (tables.Reached(node) && !(reached[node].distance > source.startCost)) continue;
    reached[node].distance = source.startCost;
    reached[node].origin = source.tag;
    open.Update(node, source.startCost);
  }
  while (!open.Empty()) {
    const std::int32_t node = open.Pop();
    const double cost = reached[node].distance;
    const std::int32_t origin = reached[node].origin;
    for (const TaxiLink& link : graph.LinksOf(node)) {
      if (link.runway && !allowRunway) continue;
      const double reach = cost + link.cost;
      TaxiSearchTables::Reach& next = reached[link.neighbour];
      if (!Improves(reach, next.distance)) continue;
      next = {reach, node, link.edgeId, origin};
      open.Update(link.neighbour, reach);
    }
  }
  return tables;
}

bool SearchNodeToNode(const std::string& from, const std::string& to, const TaxiGraph& graph, bool allowRunway,
                      std::vector<std::int32_t>& edges, std::vector<bool>& runwayLinks) {
  edges.clear();
  runwayLinks.clear();
  if (from == to) return true;
  const std::int32_t start = graph.Find(from);
  const std::int32_t goal = graph.Find(to);
  if (start < 0 || goal < 0) return false;

  struct Step {
    std::int32_t predecessor = -1;
    const TaxiLink* link = nullptr;  // the link that reached the node
  };
  std::vector<double> distance(graph.NodeCount(), TaxiSearchTables::kUnreached);
  std::vector<Step> steps(graph.NodeCount());
  OpenList open(graph.NodeCount());
  distance[start] = 0.0;
  open.Update(start, 0.0);
  while (!open.Empty()) {
    const std::int32_t node = open.Pop();
    if (node == goal) break;
    const double cost = distance[node];
    for (const TaxiLink& link : graph.LinksOf(node)) {
      if (link.runway && !allowRunway) continue;
      const double reach = cost + link.cost;
      if (!Improves(reach, distance[link.neighbour])) continue;
      distance[link.neighbour] = reach;
      steps[link.neighbour] = Step{node, &link};
      open.Update(link.neighbour, reach);
    }
  }
  if (distance[goal] == TaxiSearchTables::kUnreached) return false;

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
  edges.resize(static_cast<std::size_t>(cut));
  return edges;
}

TaxiPath FindTaxiPath(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                      const std::vector<std::string>& routeNodes, const TaxiGraph* graph) {
  TaxiPath path;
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
      if (reference && !points.empty() &&
          FlatDistance(*reference, points.front(), points.front().lat) >
              FlatDistance(*reference, points.back(), points.back().lat)) {
        std::reverse(points.begin(), points.end());
      }
      const std::size_t before = leg.empty() ? 0 : leg.size() - 1;
      for (const LatLon& point : points) {
        if (leg.empty() || !(point == leg.back())) leg.push_back(point);
      }
      for (std::size_t k = before; k + 1 < leg.size(); ++k) legLength += FlatDistance(leg[k], leg[k + 1], leg[k].lat);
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
