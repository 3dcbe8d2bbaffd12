// Route searches on several threads at once (the screens' and the worker's)
// share nothing but the working memory the searches keep between them, which
// one search at a time borrows: every thread gets the answers one thread
// alone gets. Runs again under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ftg/network/shortest_paths.h"
#include "random_graphs.h"

namespace {

using namespace ftgtest;

struct Query {
  const TaxiGraph* graph;
  std::string from;
  std::string to;
  std::vector<std::int32_t> path;  // as one thread alone finds it
  double distance = 0.0;           // to `to` from `from` over the whole component
};

TEST(ShortestPathsOnManyThreads, EveryThreadGetsTheAnswersOfOne) {
  const std::vector<TaxiGraph> graphs = {RandomGraph(11, 500), RandomGraph(12, 30), RandomGraph(13, 120)};
  const TaxiNetwork unused;
  std::vector<Query> queries;
  for (unsigned i = 0; i < 60; ++i) {
    const TaxiGraph& graph = graphs[i % graphs.size()];
    Query query{&graph, graph.nodeIds[(i * 7) % graph.NodeCount()], graph.nodeIds[(i * 13 + 5) % graph.NodeCount()]};
    std::string message;
    query.path = FindRunwayFreePath(unused, {}, query.from, query.to, message, &graph);
    TaxiSearchTables tables;
    ShortestPathOnNetwork(tables, graph, {{query.from, 0.0, 1}}, true);
    query.distance = tables.DistanceTo(query.to);
    queries.push_back(query);
  }

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      TaxiSearchTables tables;
      std::string message;
      for (int round = 0; round < 10; ++round) {
        for (std::size_t i = t; i < queries.size() + t; ++i) {
          const Query& query = queries[i % queries.size()];
          if (FindRunwayFreePath(unused, {}, query.from, query.to, message, query.graph) != query.path) ++wrong;
          ShortestPathOnNetwork(tables, *query.graph, {{query.from, 0.0, 1}}, true);
          if (tables.DistanceTo(query.to) != query.distance) ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
