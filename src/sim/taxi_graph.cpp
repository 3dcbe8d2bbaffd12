/*
 * Builds the taxi network as an undirected graph and searches it. ReadTaxiNetwork adds nodes
 * before the edges that name them, Attach can then cut an edge to bring in an arbitrary point, and
 * ShortestPath runs between two node indices. Nodes and edges are referred to by index, and
 * edgesAt_ must stay in step with both lists, so additions go through AddNode and AddEdge.
 */
#include "sim/taxi_graph.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

#include "sim/json_reader.h"

using nlohmann::json;

std::optional<std::size_t> TaxiGraph::FindNode(const std::string& id) const {
  for (std::size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].id == id) return i;
  return std::nullopt;
}

// `node` must be an end of the edge: for any other node this returns a without complaint.
std::size_t TaxiGraph::OtherEnd(std::size_t edge, std::size_t node) const {
  return edges[edge].a == node ? edges[edge].b : edges[edge].a;
}

// Lines are stored from a to b, so a walk from b gets a reversed copy.
PathLine TaxiGraph::Walk(std::size_t edge, std::size_t node) const {
  if (edges[edge].a == node) return edges[edge].line;
  std::vector<Vec2> points = edges[edge].line.points();
  std::reverse(points.begin(), points.end());
  return PathLine(points);
}

// The node and its empty edge list are added together, so one index serves both vectors.
std::size_t TaxiGraph::AddNode(TaxiNode node) {
  nodes.push_back(std::move(node));
  edgesAt_.emplace_back();
  return nodes.size() - 1;
}

std::size_t TaxiGraph::AddEdge(TaxiEdge edge) {
  edges.push_back(std::move(edge));
  const std::size_t index = edges.size() - 1;
  edgesAt_[edges[index].a].push_back(index);
  // An edge from a node to itself is listed there once, not twice.
  if (edges[index].b != edges[index].a) edgesAt_[edges[index].b].push_back(index);
  return index;
}

std::size_t TaxiGraph::Attach(Vec2 point, double* offset) {
  std::size_t best = 0;
  PathLine::Nearest nearest{0, std::numeric_limits<double>::infinity()};
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const PathLine::Nearest n = edges[i].line.Project(point);
    if (n.offset < nearest.offset) {
      nearest = n;
      best = i;
    }
  }
  // With no edges there is nothing to cut: the point becomes an unconnected node and the offset is
  // infinite.
  if (edges.empty()) {
    if (offset) *offset = std::numeric_limits<double>::infinity();
    return AddNode({"", point, false});
  }
  if (offset) *offset = nearest.offset;
  // A copy, because the steps below overwrite this edge and AddEdge may move the whole vector,
  // while the second half still needs the old end and line.
  const TaxiEdge edge = edges[best];
  // Near an end the existing node is used, which avoids tiny edges. On a 100 m edge, 0.5 gives a,
  // 99.5 gives b, and 40 cuts it into 40 m and 60 m.
  if (nearest.s < 1.0) return edge.a;
  if (nearest.s > edge.line.length() - 1.0) return edge.b;

  // The edge is cut in two at the point; the first half takes its place.
  const Vec2 at = edge.line.PointAt(nearest.s);
  const std::size_t middle = AddNode({"", at, false});
  PathLine first = edge.line.CutAt(nearest.s);
  PathLine second;
  second.Append(at);
  // Only points strictly past the cut are taken; one exactly at the cut is already there as `at`.
  for (std::size_t i = 0; i < edge.line.points().size(); ++i)
    if (edge.line.along()[i] > nearest.s) second.Append(edge.line.points()[i]);

  // The first half keeps the index `best` but no longer reaches b. Left in b's list, it would let
  // OtherEnd lead from b straight to a. The reference is taken after AddNode, which may move the
  // lists.
  std::vector<std::size_t>& atB = edgesAt_[edge.b];
  atB.erase(std::remove(atB.begin(), atB.end(), best), atB.end());
  edges[best].b = middle;
  edges[best].line = first;
  edgesAt_[middle].push_back(best);
  AddEdge({middle, edge.b, edge.name, edge.runway, second});
  return middle;
}

TaxiGraph ReadTaxiNetwork(const json& doc, const LocalFrame& frame, std::vector<std::string>* notes) {
  JsonObject top(doc, "");
  TaxiGraph graph;
  const json& nodes = top.Required("nodes", "the network's nodes, id -> [latitude, longitude]");
  if (!nodes.is_object()) FailAt("nodes", "an object of node id -> [latitude, longitude]", nodes);
  for (const auto& item : nodes.items()) {
    double lat = 0, lon = 0;
    ReadLatLon(item.value(), MemberPath("nodes", item.key()), &lat, &lon);
    graph.AddNode({item.key(), frame.ToLocal(lat, lon), false});
  }

  const json& edges = ReadArray(top.Required("edges", "the network's edges"), "edges");
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const std::string path = ElementPath("edges", i);
    JsonObject object(edges[i], path);
    TaxiEdge edge;
    for (auto [key, end] : {std::pair<const char*, std::size_t*>{"a", &edge.a}, {"b", &edge.b}}) {
      const std::string id = object.Text(key, "the id of the node the edge starts or ends at");
      const std::optional<std::size_t> node = graph.FindNode(id);
      if (!node) FailAt(object.PathOf(key), "no node \"" + id + "\" in \"nodes\"");
      *end = *node;
    }
    edge.name = object.TextOr("name", "");
    edge.runway = object.BoolOr("rwy", false);
    // The line starts and ends exactly at the node positions, with the shape points between, so
    // consecutive edges of a path meet.
    edge.line.Append(graph.nodes[edge.a].at);
    if (object.Has("shape")) {
      const json& shape = ReadArray(object.value().at("shape"), object.PathOf("shape"));
      for (std::size_t k = 0; k < shape.size(); ++k) {
        double lat = 0, lon = 0;
        ReadLatLon(shape[k], ElementPath(object.PathOf("shape"), k), &lat, &lon);
        edge.line.Append(frame.ToLocal(lat, lon));
      }
    }
    edge.line.Append(graph.nodes[edge.b].at);
    if (edge.a == edge.b) {
      if (notes)
        notes->push_back(path + ": joins node \"" + graph.nodes[edge.a].id +
                         "\" to itself; the generated traffic leaves this edge out");
      // A skipped edge takes no index, so later edges have lower indices in the graph than in the
      // document.
      continue;
    }
    graph.AddEdge(std::move(edge));
  }

  if (top.Has("holdNodes")) {
    const json& holds = ReadArray(doc.at("holdNodes"), "holdNodes");
    for (std::size_t i = 0; i < holds.size(); ++i) {
      const std::string id = ReadText(holds[i], ElementPath("holdNodes", i));
      const std::optional<std::size_t> node = graph.FindNode(id);
      if (!node) FailAt(ElementPath("holdNodes", i), "no node \"" + id + "\" in \"nodes\"");
      graph.nodes[*node].hold = true;
    }
  }
  return graph;
}

std::optional<TaxiPath> ShortestPath(const TaxiGraph& graph, std::size_t from, std::size_t to,
                                     const PathCosts& costs) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  const std::size_t n = graph.nodes.size();
  std::vector<double> cost(n, kInfinity);
  // The edge count serves as "not reached yet", since no edge has that index.
  std::vector<std::size_t> via(n, graph.edges.size());  // the edge a node was reached by
  using Entry = std::pair<double, std::size_t>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
  cost[from] = 0;
  open.push({0, from});
  while (!open.empty()) {
    const auto [c, node] = open.top();
    open.pop();
    // A node is pushed again whenever its cost drops. Entries left from dearer ways are skipped
    // here.
    if (c > cost[node]) continue;
    // The first current entry popped for `to` is final, provided no step has a negative cost.
    if (node == to) break;
    for (std::size_t e : graph.EdgesAt(node)) {
      if (costs.blockedEdge && *costs.blockedEdge == e) continue;
      const TaxiEdge& edge = graph.edges[e];
      // With the default factor of 10, 200 m of runway costs 2000, so a 1500 m detour by taxiway
      // wins.
      const double step = edge.line.length() * (edge.runway ? costs.runwayFactor : 1.0);
      const std::size_t next = graph.OtherEnd(e, node);
      if (c + step < cost[next]) {
        cost[next] = c + step;
        via[next] = e;
        open.push({cost[next], next});
      }
    }
  }
  if (cost[to] == kInfinity) return std::nullopt;

  TaxiPath path;
  // Walks back from `to` over the edges recorded in `via`, then reverses the result. When `from`
  // equals `to`, the path is that one node with no edges.
  for (std::size_t node = to;;) {
    path.nodes.push_back(node);
    if (node == from) break;
    path.edges.push_back(via[node]);
    node = graph.OtherEnd(via[node], node);
  }
  std::reverse(path.nodes.begin(), path.nodes.end());
  std::reverse(path.edges.begin(), path.edges.end());
  path.line.Append(graph.nodes[from].at);
  path.nodeAlong.push_back(0);
  for (std::size_t i = 0; i < path.edges.size(); ++i) {
    path.line.Extend(graph.Walk(path.edges[i], path.nodes[i]));
    // Taken from the line's real length, not from the weighted cost, so runways count once here.
    path.nodeAlong.push_back(path.line.length());
  }
  return path;
}
