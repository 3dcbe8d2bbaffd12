#include "ftg/network/shortest_paths.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "ftg/network/route_metric.h"

namespace {

constexpr double kCostSlack = 1e-9;
constexpr double kNoDistance = 1e18;

// What a search from one node to another keeps per node of the graph: its
// cost so far and how it was reached.
struct NodeWork {
  double distance = TaxiSearchTables::kUnreached;
  std::int32_t predecessor = -1;
  std::uint32_t link = 0;  // index in graph.links of the link that reached it
};

// The working memory of the searches, kept between them: one search after
// another on a graph of a few hundred nodes would otherwise spend as long
// clearing and allocating as searching. A search leaves its findings for
// the caller to read; the next one puts back only the nodes it reached and
// those left in the open list, so a search that stops at its target costs
// the nodes it reached, not the graph's size.
class SearchWork {
 public:
  // Starts a search on a graph of `nodes` nodes: every node unreached and
  // out of the open list.
  void Begin(std::size_t nodes) {
    for (std::size_t i = 0; i < reachedCount_; ++i) work_[reached_[i]] = NodeWork{};
    reachedCount_ = 0;
    for (const Key key : heap_) slot_[NodeOf(key)] = -1;
    heap_.clear();
    if (work_.size() < nodes) {
      work_.resize(nodes);
      slot_.resize(nodes, -1);
      reached_.resize(nodes + 1);  // one more: a node is written before it is counted
    }
  }

  NodeWork& operator[](std::int32_t node) { return work_[node]; }
  const NodeWork& operator[](std::int32_t node) const { return work_[node]; }

  // `node` is reached at `cost` (or its cost dropped to it) from
  // `predecessor` over link `link`; it joins the open list or moves up in it.
  void Reach(std::int32_t node, double cost, std::int32_t predecessor, std::uint32_t link) {
    NodeWork& work = work_[node];
    // Noted without a branch: whether a node was reached before is a coin
    // toss the processor cannot predict.
    reached_[reachedCount_] = node;
    reachedCount_ += work.distance == TaxiSearchTables::kUnreached ? 1 : 0;
    work = NodeWork{cost, predecessor, link};
    Queue(node, cost);
  }

  // `node` joins the open list at `cost`, or moves up in it.
  void Queue(std::int32_t node, double cost) {
    std::int32_t at = slot_[node];
    if (at < 0) {
      at = static_cast<std::int32_t>(heap_.size());
      heap_.emplace_back();
    }
    SiftUp(static_cast<std::uint32_t>(at), KeyOf(cost, node));
  }

  bool Empty() const { return heap_.empty(); }

  // The first node of the open list, taken out.
  std::int32_t Pop() {
    const std::int32_t first = NodeOf(heap_.front());
    slot_[first] = -1;
    const Key last = heap_.back();
    heap_.pop_back();
    if (!heap_.empty()) SiftDown(0, last);
    return first;
  }

 private:
  // The open list: every reached node not yet expanded, once, ordered by
  // cost and, of equal costs, by the smaller node number, which is the
  // smaller id in byte order. A node whose cost drops moves up in place, so
  // no entry ever goes stale. A four-way heap: half the levels of a binary
  // one for the same work per level.
  //
  // An entry is one number whose order is that order: the cost's bits
  // turned so that unsigned order is the order of the costs (the sign bit
  // set for 0 and above, every bit flipped below 0; -0 counts as 0; costs
  // are never NaN), then the node number. One comparison orders two entries,
  // and the heap picks among children by selects rather than jumps (which
  // child comes first is a coin toss no processor predicts).
  __extension__ using Key = unsigned __int128;
  static Key KeyOf(double cost, std::int32_t node) {
    const auto bits = std::bit_cast<std::uint64_t>(cost + 0.0);
    const std::uint64_t order = bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
    return (Key{order} << 32) | static_cast<std::uint32_t>(node);
  }
  static std::int32_t NodeOf(Key key) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(key)); }

  void Place(std::uint32_t at, Key key) {
    heap_[at] = key;
    slot_[NodeOf(key)] = static_cast<std::int32_t>(at);
  }
  void SiftUp(std::uint32_t at, Key key) {
    while (at > 0) {
      const std::uint32_t parent = (at - 1) / 4;
      const Key above = heap_[parent];
      if (!(key < above)) break;
      Place(at, above);
      at = parent;
    }
    Place(at, key);
  }
  void SiftDown(std::uint32_t at, Key key) {
    const auto size = static_cast<std::uint32_t>(heap_.size());
    while (true) {
      const std::uint32_t first = 4 * at + 1;
      if (first >= size) break;
      std::uint32_t best = first;
      Key bestKey = heap_[first];
      const std::uint32_t end = std::min(first + 4, size);
      for (std::uint32_t child = first + 1; child < end; ++child) {
        const Key childKey = heap_[child];
        const bool earlier = childKey < bestKey;
        best = earlier ? child : best;
        bestKey = earlier ? childKey : bestKey;
      }
      if (!(bestKey < key)) break;
      Place(at, bestKey);
      at = best;
    }
    Place(at, key);
  }

  std::vector<NodeWork> work_;
  std::vector<std::int32_t> slot_;     // where each node stands in heap_, -1 when not in it
  std::vector<std::int32_t> reached_;  // the nodes whose work_ entries this search set, in the first reachedCount_
  std::size_t reachedCount_ = 0;
  std::vector<Key> heap_;
};

// One SearchWork lent to a search at a time. The one kept serves the next
// search; a search that finds it lent (another thread searches) gets a fresh
// one, and of two given back one is kept. No search ever waits.
std::atomic<SearchWork*> keptWork{nullptr};

class BorrowedWork {
 public:
  BorrowedWork() : work_(keptWork.exchange(nullptr, std::memory_order_acquire)) {
    if (!work_) work_ = new SearchWork;
  }
  ~BorrowedWork() {
    SearchWork* empty = nullptr;
    if (!keptWork.compare_exchange_strong(empty, work_, std::memory_order_release, std::memory_order_relaxed)) {
      delete work_;
    }
  }
  BorrowedWork(const BorrowedWork&) = delete;
  BorrowedWork& operator=(const BorrowedWork&) = delete;

  SearchWork& operator*() { return *work_; }

 private:
  SearchWork* work_;
};

// Frees the kept work when the program ends.
struct KeptWorkRelease {
  ~KeptWorkRelease() { delete keptWork.exchange(nullptr); }
} keptWorkRelease;

// A cost improves on the recorded one when it is lower by more than the
// slack; an unreached node's is infinite, so any cost improves on it.
bool Improves(double cost, double recorded) { return cost < recorded - kCostSlack; }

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

namespace {

// The rest of ShortestPathOnNetwork once the sources are in the open list:
// every node they reach, each expanded once. Runway links are left out
// unless `kAllowRunway`.
template <bool kAllowRunway>
void SearchFromSources(TaxiSearchTables::Reach* reached, const TaxiGraph& graph, SearchWork& open) {
  const TaxiLink* const links = graph.links.data();
  const std::uint32_t* const firstLink = graph.firstLink.data();
  while (!open.Empty()) {
    const std::int32_t node = open.Pop();
    const double cost = reached[node].distance;
    const std::int32_t origin = reached[node].origin;
    for (std::uint32_t i = firstLink[node], end = firstLink[node + 1]; i < end; ++i) {
      const TaxiLink& link = links[i];
      if (!kAllowRunway && link.runway) continue;
      const double reach = cost + link.cost;
      TaxiSearchTables::Reach& next = reached[link.neighbour];
      if (!Improves(reach, next.distance)) continue;
      next.distance = reach;
      next.predecessor = node;
      next.predecessorEdge = link.edgeId;
      next.origin = origin;
      open.Queue(link.neighbour, reach);
    }
  }
}

}  // namespace

TaxiSearchTables& ShortestPathOnNetwork(TaxiSearchTables& tables, const TaxiGraph& graph,
                                        const std::vector<SearchSource>& sources, bool allowRunway) {
  tables.graph = &graph;
  tables.nodes.assign(graph.NodeCount(), TaxiSearchTables::Reach{});
  std::vector<TaxiSearchTables::Reach>& reached = tables.nodes;

  BorrowedWork borrowed;
  SearchWork& open = *borrowed;
  open.Begin(graph.NodeCount());
  for (const SearchSource& source : sources) {
    const std::int32_t node = graph.Find(source.node);
    if (node < 0 || !std::isfinite(source.startCost)) continue;
    if (tables.Reached(node) && !(reached[node].distance > source.startCost)) continue;
    reached[node].distance = source.startCost;
    reached[node].origin = source.tag;
    open.Queue(node, source.startCost);
  }
  if (allowRunway) {
    SearchFromSources<true>(reached.data(), graph, open);
  } else {
    SearchFromSources<false>(reached.data(), graph, open);
  }
  return tables;
}

namespace {

// The cheapest path from `start` to `goal` (node numbers): true when there
// is one, with the predecessors and links along it in `work`. Runway links
// are left out unless `kAllowRunway`.
template <bool kAllowRunway>
bool SearchPath(std::int32_t start, std::int32_t goal, const TaxiGraph& graph, SearchWork& work) {
  work.Begin(graph.NodeCount());
  work.Reach(start, 0.0, -1, 0);
  const TaxiLink* const links = graph.links.data();
  const std::uint32_t* const firstLink = graph.firstLink.data();
  while (!work.Empty()) {
    const std::int32_t node = work.Pop();
    if (node == goal) return true;
    const double cost = work[node].distance;
    for (std::uint32_t i = firstLink[node], end = firstLink[node + 1]; i < end; ++i) {
      const TaxiLink& link = links[i];
      if (!kAllowRunway && link.runway) continue;
      const double reach = cost + link.cost;
      if (!Improves(reach, work[link.neighbour].distance)) continue;
      work.Reach(link.neighbour, reach, node, i);
    }
  }
  return false;
}

bool SearchPath(std::int32_t start, std::int32_t goal, const TaxiGraph& graph, bool allowRunway, SearchWork& work) {
  return allowRunway ? SearchPath<true>(start, goal, graph, work) : SearchPath<false>(start, goal, graph, work);
}

// The links of the path SearchPath found, in travel order, written into
// `out` (resized to them); false, with `out` empty, when the predecessors do
// not lead back to the start within the graph's size.
template <typename Out, typename Of>
bool PathLinks(std::int32_t start, std::int32_t goal, const TaxiGraph& graph, const SearchWork& work, Out& out,
               Of&& of) {
  std::size_t count = 0;
  for (std::int32_t node = goal; node != start; node = work[node].predecessor) {
    if (work[node].predecessor < 0 || count >= graph.NodeCount()) {
      out.clear();
      return false;
    }
    ++count;
  }
  out.resize(count);
  for (std::int32_t node = goal; node != start; node = work[node].predecessor) {
    out[--count] = of(graph.links[work[node].link]);
  }
  return true;
}

}  // namespace

bool SearchNodeToNode(const std::string& from, const std::string& to, const TaxiGraph& graph, bool allowRunway,
                      std::vector<std::int32_t>& edges, std::vector<bool>& runwayLinks) {
  edges.clear();
  runwayLinks.clear();
  if (from == to) return true;
  const std::int32_t start = graph.Find(from);
  const std::int32_t goal = graph.Find(to);
  if (start < 0 || goal < 0) return false;

  BorrowedWork work;
  if (!SearchPath(start, goal, graph, allowRunway, *work)) return false;
  if (!PathLinks(start, goal, graph, *work, edges, [](const TaxiLink& link) { return link.edgeId; })) return false;
  PathLinks(start, goal, graph, *work, runwayLinks, [](const TaxiLink& link) { return link.runway; });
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
  const std::int32_t start = graph->Find(from);
  const std::int32_t goal = graph->Find(to);
  if (start < 0 || goal < 0) return {};

  BorrowedWork work;
  std::vector<std::int32_t> edges;
  const auto edgeId = [](const TaxiLink& link) { return link.edgeId; };
  if (SearchPath(start, goal, *graph, false, *work) && PathLinks(start, goal, *graph, *work, edges, edgeId)) {
    return edges;
  }
  if (!SearchPath(start, goal, *graph, true, *work)) return {};
  std::vector<const TaxiLink*> path;
  if (!PathLinks(start, goal, *graph, *work, path, [](const TaxiLink& link) { return &link; })) return {};
  const auto firstRunway = std::find_if(path.begin(), path.end(), [](const TaxiLink* link) { return link->runway; });
  const auto cut = static_cast<std::size_t>(firstRunway - path.begin());
  if (cut == 0 && firstRunway != path.end()) {
    message = kRouteStartsAcrossRunway;
    return {};
  }
  if (firstRunway != path.end()) message = kNoRunwayFreeRoute;
  edges.resize(cut);
  for (std::size_t i = 0; i < cut; ++i) edges[i] = path[i]->edgeId;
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
