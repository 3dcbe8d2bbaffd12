// The route searches keep their working memory from one search to the next;
// each search must still answer as if it were the first. Every answer of a
// long mix of searches (whole components, searches that stop at their
// target, with and without runway links, on graphs of very different sizes
// one after another) is checked against a plain search that picks the next
// node by looking at all of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ftg/network/shortest_paths.h"
#include "random_graphs.h"

namespace {

using namespace ftgtest;

constexpr double kUnreached = std::numeric_limits<double>::infinity();

// The searches' rules, kept as simple as they go: the reached node of least
// cost (the smaller number among equal costs) is expanded next, and a cost
// counts as better only when it is lower by more than 1e-9.
struct Reference {
  std::vector<double> distance;
  std::vector<std::int32_t> predecessor;
  std::vector<const TaxiLink*> via;
  std::vector<std::int32_t> origin;

  Reference(const TaxiGraph& graph, const std::vector<std::pair<std::int32_t, std::int32_t>>& sources,
            bool allowRunway, std::int32_t goal = -1)
      : distance(graph.NodeCount(), kUnreached),
        predecessor(graph.NodeCount(), -1),
        via(graph.NodeCount(), nullptr),
        origin(graph.NodeCount(), -1) {
    for (const auto& [node, tag] : sources) {
      if (distance[node] > 0.0) {
        distance[node] = 0.0;
        origin[node] = tag;
      }
    }
    std::vector<bool> expanded(graph.NodeCount(), false);
    while (true) {
      std::int32_t next = -1;
      for (std::int32_t n = 0; n < static_cast<std::int32_t>(graph.NodeCount()); ++n) {
        if (!expanded[n] && distance[n] != kUnreached && (next < 0 || distance[n] < distance[next])) next = n;
      }
      if (next < 0 || next == goal) return;
      expanded[next] = true;
      for (const TaxiLink& link : graph.LinksOf(next)) {
        if (link.runway && !allowRunway) continue;
        const double reach = distance[next] + link.cost;
        if (!(reach < distance[link.neighbour] - 1e-9)) continue;
        distance[link.neighbour] = reach;
        predecessor[link.neighbour] = next;
        via[link.neighbour] = &link;
        origin[link.neighbour] = origin[next];
      }
    }
  }

  // The edge ids from a source to `goal`; empty when it is unreached.
  std::vector<std::int32_t> PathTo(std::int32_t goal) const {
    std::vector<std::int32_t> edges;
    for (std::int32_t n = goal; predecessor[n] >= 0; n = predecessor[n]) edges.insert(edges.begin(), via[n]->edgeId);
    return edges;
  }
};

TEST(ShortestPathsOneAfterAnother, EachSearchAnswersAsIfItWereTheFirst) {
  // Sizes that grow and shrink, so a search meets memory a larger graph's
  // search left behind.
  const std::vector<int> sizes = {300, 4, 60, 1000, 2, 25, 300};
  std::vector<TaxiGraph> graphs;
  for (std::size_t i = 0; i < sizes.size(); ++i) graphs.push_back(RandomGraph(static_cast<unsigned>(i + 1), sizes[i]));
  const TaxiNetwork unused;
  std::mt19937 random(7);
  TaxiSearchTables tables;
  int pathsFound = 0;
  for (int round = 0; round < 40; ++round) {
    const TaxiGraph& graph = graphs[random() % graphs.size()];
    const auto count = static_cast<std::int32_t>(graph.NodeCount());
    const std::int32_t from = static_cast<std::int32_t>(random() % count);
    const std::int32_t to = static_cast<std::int32_t>(random() % count);
    const bool allowRunway = random() % 2 == 0;
    const std::string context = "round " + std::to_string(round) + ", " + std::to_string(count) + " nodes, " +
                                graph.nodeIds[from] + " -> " + graph.nodeIds[to];

    switch (round % 3) {
      case 0: {  // two sources, the whole component
        const std::int32_t second = static_cast<std::int32_t>(random() % count);
        ShortestPathOnNetwork(tables, graph, {{graph.nodeIds[from], 0.0, 1}, {graph.nodeIds[second], 0.0, 2}},
                              allowRunway);
        const Reference reference(graph, {{from, 1}, {second, 2}}, allowRunway);
        for (std::int32_t n = 0; n < count; ++n) {
          const std::string& node = graph.nodeIds[n];
          ASSERT_EQ(tables.Reached(node), reference.distance[n] != kUnreached) << context << " at " << node;
          if (reference.distance[n] == kUnreached) continue;
          ASSERT_EQ(tables.DistanceTo(node), reference.distance[n]) << context << " at " << node;
          ASSERT_EQ(tables.OriginOf(node), reference.origin[n]) << context << " at " << node;
          ASSERT_EQ(tables.PredecessorEdgeOf(node), reference.via[n] ? reference.via[n]->edgeId : -1)
              << context << " at " << node;
        }
        break;
      }
      case 1: {  // one pair, stopping at the target
        std::vector<std::int32_t> edges;
        std::vector<bool> runwayLinks;
        const bool found = SearchNodeToNode(graph.nodeIds[from], graph.nodeIds[to], graph, allowRunway, edges,
                                            runwayLinks);
        const Reference reference(graph, {{from, -1}}, allowRunway, to);
        ASSERT_EQ(found, reference.distance[to] != kUnreached) << context;
        ASSERT_EQ(edges, reference.PathTo(to)) << context;
        ASSERT_EQ(runwayLinks.size(), edges.size()) << context;
        pathsFound += !edges.empty();
        break;
      }
      case 2: {  // the runway-free path, which may search twice
        std::string message;
        const std::vector<std::int32_t> path =
            FindRunwayFreePath(unused, {}, graph.nodeIds[from], graph.nodeIds[to], message, &graph);
        const Reference free(graph, {{from, -1}}, false, to);
        if (from == to) {
          ASSERT_TRUE(path.empty()) << context;
        } else if (free.distance[to] != kUnreached) {
          ASSERT_EQ(path, free.PathTo(to)) << context;
          ASSERT_EQ(message, "") << context;
        } else {
          // Across runways: the cheapest path, cut before its first runway link.
          const Reference any(graph, {{from, -1}}, true, to);
          std::vector<const TaxiLink*> links;
          for (std::int32_t n = to; any.predecessor[n] >= 0; n = any.predecessor[n]) links.insert(links.begin(), any.via[n]);
          std::vector<std::int32_t> expected;
          while (expected.size() < links.size() && !links[expected.size()]->runway) {
            expected.push_back(links[expected.size()]->edgeId);
          }
          ASSERT_EQ(path, expected) << context;
          const std::string said = links.empty()         ? ""
                                   : expected.empty()    ? kRouteStartsAcrossRunway
                                                         : kNoRunwayFreeRoute;
          ASSERT_EQ(message, said) << context;
        }
        pathsFound += !path.empty();
        break;
      }
    }
  }
  EXPECT_GT(pathsFound, 10);  // the mix did search between reachable nodes
}

}  // namespace
