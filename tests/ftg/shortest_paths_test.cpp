// The searches over the taxi graph: their order and slack, the runway switch
// and the runway-free path's messages, and the path through a standard
// route's nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "ftg/network/route_metric.h"
#include "ftg/network/shortest_paths.h"
#include "network_fixture.h"

namespace {

using namespace ftgtest;
using Edges = std::vector<std::int32_t>;

TEST(ShortestPaths, OfEquallyDistantNodesTheSmallerIdInByteOrderIsExpandedFirst) {
  // S reaches "B" and "a" at 10; each reaches T at 20 in all. "B" (0x42)
  // sorts before "a" (0x61), so T's predecessor is "B" and stays so.
  const auto graph = GraphOf(BothWays({{"S", "a", 1, 10, false},
                                       {"S", "B", 2, 10, false},
                                       {"a", "T", 3, 10, false},
                                       {"B", "T", 4, 10, false}}));
  TaxiSearchTables tables;
  ShortestPathOnNetwork(tables, graph, {{"S", 0.0, 5}}, false);
  EXPECT_EQ(tables.PredecessorOf("T"), "B");
  EXPECT_EQ(tables.PredecessorEdgeOf("T"), 4);
  EXPECT_EQ(tables.DistanceTo("T"), 20.0);
  EXPECT_EQ(tables.OriginOf("T"), 5);

  std::vector<std::int32_t> edges;
  std::vector<bool> runway;
  ASSERT_TRUE(SearchNodeToNode("S", "T", graph, false, edges, runway));
  EXPECT_EQ(edges, (Edges{2, 4}));

  // With the ids the other way round the other branch wins.
  const auto flipped = GraphOf(BothWays({{"S", "A", 1, 10, false},
                                         {"S", "b", 2, 10, false},
                                         {"A", "T", 3, 10, false},
                                         {"b", "T", 4, 10, false}}));
  ASSERT_TRUE(SearchNodeToNode("S", "T", flipped, false, edges, runway));
  EXPECT_EQ(edges, (Edges{1, 3}));
}

TEST(ShortestPaths, AnImprovementOfLessThanTheSlackKeepsTheFirstPath) {
  // Through "A" T costs 20; through "B" 20 - 5e-10: within the slack, so the
  // path found first (through "A", expanded first) stays.
  const auto graph = GraphOf(BothWays({{"S", "A", 1, 10, false},
                                       {"S", "B", 2, 10, false},
                                       {"A", "T", 3, 10, false},
                                       {"B", "T", 4, 10 - 5e-10, false}}));
  TaxiSearchTables tables;
  ShortestPathOnNetwork(tables, graph, {{"S", 0.0, -1}}, false);
  EXPECT_EQ(tables.PredecessorOf("T"), "A");

  // 2e-9 less is an improvement.
  const auto better = GraphOf(BothWays({{"S", "A", 1, 10, false},
                                        {"S", "B", 2, 10, false},
                                        {"A", "T", 3, 10, false},
                                        {"B", "T", 4, 10 - 2e-9, false}}));
  ShortestPathOnNetwork(tables, better, {{"S", 0.0, -1}}, false);
  EXPECT_EQ(tables.PredecessorOf("T"), "B");
}

TEST(ShortestPaths, ManySourcesCarryTheirTagsAndTheCheaperSourceOfANodeCounts) {
  const auto graph = GraphOf(BothWays({{"P", "M", 1, 10, false}, {"M", "Q", 2, 10, false}, {"Q", "R", 3, 10, false}}));
  TaxiSearchTables tables;
  ShortestPathOnNetwork(tables, graph,
                        {{"P", 0.0, 100}, {"R", 3.0, 300}, {"R", 1.0, 301}, {"nowhere", 0.0, 400}, {"Q", 50.0, 200}},
                        false);
  EXPECT_EQ(tables.OriginOf("M"), 100);  // 10 from P, 21 from R
  EXPECT_EQ(tables.OriginOf("Q"), 301);  // 11 from R's cheaper start
  EXPECT_EQ(tables.DistanceTo("R"), 1.0);
  EXPECT_EQ(tables.PredecessorOf("R"), "") << "a source has no predecessor";
  EXPECT_FALSE(tables.Reached("nowhere")) << "a source without edges is ignored";
  EXPECT_EQ(tables.DistanceTo("nowhere"), 1e18);
}

TEST(ShortestPaths, RunwayLinksAreUsedOnlyWhenAllowed) {
  const auto graph = GraphOf(BothWays({{"A", "B", 1, 10, true}, {"A", "C", 2, 100, false}, {"C", "B", 3, 100, false}}));
  std::vector<std::int32_t> edges;
  std::vector<bool> runway;
  ASSERT_TRUE(SearchNodeToNode("A", "B", graph, true, edges, runway));
  EXPECT_EQ(edges, (Edges{1}));
  EXPECT_EQ(runway, (std::vector<bool>{true}));
  ASSERT_TRUE(SearchNodeToNode("A", "B", graph, false, edges, runway));
  EXPECT_EQ(edges, (Edges{2, 3}));
  EXPECT_EQ(runway, (std::vector<bool>{false, false}));

  EXPECT_TRUE(SearchNodeToNode("A", "A", graph, false, edges, runway));
  EXPECT_TRUE(edges.empty());
  EXPECT_TRUE(SearchNodeToNode("elsewhere", "elsewhere", graph, false, edges, runway));
  EXPECT_FALSE(SearchNodeToNode("A", "elsewhere", graph, true, edges, runway));
  EXPECT_TRUE(edges.empty() && runway.empty());
}

TEST(ShortestPaths, ZeroLengthEdgesCostAMetreSoACycleOfThemEnds) {
  // Four nodes on one spot joined in a ring, and a way out of it.
  NetworkBuilder builder;
  builder.Node("A", 0, 0).Node("B", 0, 0).Node("C", 0, 0).Node("D", 0, 0).Node("E", 100, 0);
  builder.Edge(1, "A", "B").Edge(2, "B", "C").Edge(3, "C", "D").Edge(4, "D", "A").Edge(5, "C", "E");
  const TaxiGraph graph = MarkRunwayEdges(builder.network(), {});
  TaxiSearchTables tables;
  ShortestPathOnNetwork(tables, graph, {{"A", 0.0, 1}}, true);
  EXPECT_EQ(tables.DistanceTo("C"), 2.0);
  std::string message;
  EXPECT_EQ(FindRunwayFreePath(builder.network(), {}, "A", "E", message), (Edges{1, 2, 5}));
}

TEST(ShortestPaths, AnEdgeWhoseLengthIsNoNumberIsNoLink) {
  NetworkBuilder builder;
  builder.Node("A", 0, 0).Node("B", 100, 0).Edge(1, "A", "B");
  TaxiNetwork network = builder.Build();
  network.edges[0].points.insert(network.edges[0].points.begin() + 1, LatLon{std::nan(""), 8.0});
  EXPECT_EQ(MarkRunwayEdges(network, {}).NodeCount(), 0u);
}

// A runway along north 0; taxiways reach it from the north (H1 at the hold,
// R1 on the centre line) and go on south of it (S1).
class RunwayFreePath : public ::testing::Test {
 protected:
  RunwayFreePath() {
    builder_.Node("G", 0, 300).Node("H1", 0, 100).Node("R1", 0, 0).Node("S1", 0, -100).Node("R2", 300, 0);
    builder_.Edge(1, "G", "H1").Edge(2, "H1", "R1").Edge(3, "R1", "S1").Edge(4, "R1", "R2", {.rwy = true});
  }
  std::vector<std::int32_t> Find(const std::string& from, const std::string& to) {
    message_ = "stale";
    return FindRunwayFreePath(builder_.network(), runways_, from, to, message_);
  }
  NetworkBuilder builder_;
  std::vector<RunwayGeometry> runways_ = {Runway(-1000, 0, 1000, 0)};
  std::string message_;
};

TEST_F(RunwayFreePath, AcrossTheRunwayTheGreensStopBeforeIt) {
  // H1-R1 ends on the centre line, so its samples lie in the strip.
  EXPECT_EQ(Find("G", "S1"), (Edges{1}));
  EXPECT_EQ(message_, kNoRunwayFreeRoute);
}

TEST_F(RunwayFreePath, ARouteThatWouldStartAcrossTheRunwayIsNotLit) {
  EXPECT_TRUE(Find("H1", "S1").empty());
  EXPECT_EQ(message_, kRouteStartsAcrossRunway);
}

TEST_F(RunwayFreePath, ARunwayFreeDetourIsTakenHoweverLong) {
  // A way round the runway's end, 5 km long.
  builder_.Node("W1", -3000, 300).Node("W2", -3000, -100).Edge(5, "G", "W1").Edge(6, "W1", "W2").Edge(7, "W2", "S1");
  EXPECT_EQ(Find("G", "S1"), (Edges{5, 6, 7}));
  EXPECT_EQ(message_, "");
}

TEST_F(RunwayFreePath, NoPathAtAllSaysNothing) {
  builder_.Node("X", 5000, 5000).Node("Y", 5100, 5000).Edge(8, "X", "Y");
  EXPECT_TRUE(Find("G", "X").empty());
  EXPECT_EQ(message_, "");
  EXPECT_TRUE(Find("G", "G").empty());
  EXPECT_TRUE(Find("", "G").empty());
  EXPECT_EQ(message_, "");
}

TEST(FindTaxiPath, LegsAreJoinedWithTheirDistancesAndAMissingLegIsRecorded) {
  // A 100 m, B 100 m, C; D is off on its own; E 50 m past C.
  NetworkBuilder builder;
  builder.Node("A", 0, 0).Node("B", 100, 0).Node("C", 200, 0).Node("E", 250, 0).Node("D", 900, 900).Node("F", 950, 900);
  // Edge 2 is stored from C to B: the path turns it round.
  builder.Edge(1, "A", "B").Edge(2, "C", "B").Edge(3, "C", "E").Edge(4, "D", "F");
  const TaxiNetwork& network = builder.network();

  const TaxiPath path = FindTaxiPath(network, {}, {"A", "C", "D", "C", "E"});
  EXPECT_EQ(path.edgeIds, (Edges{1, 2, 3}));
  ASSERT_EQ(path.legEnds.size(), 5u);
  EXPECT_EQ(path.legEnds[0], 0.0);
  EXPECT_NEAR(path.legEnds[1], 200.0, 1e-6);
  EXPECT_EQ(path.legEnds[2], path.legEnds[1]) << "the leg to D has no path";
  EXPECT_EQ(path.legEnds[3], path.legEnds[1]) << "nor the leg back";
  EXPECT_NEAR(path.legEnds[4], 250.0, 1e-6);
  EXPECT_EQ(path.message, "No taxi path C -> D");

  std::vector<std::string> nodes;
  for (const TaxiPathNode& node : path.nodes) nodes.push_back(node.node);
  EXPECT_EQ(nodes, (std::vector<std::string>{"A", "B", "C", "E"}));
  EXPECT_NEAR(path.nodes[1].along, 100.0, 1e-6);
  // One polyline, each junction once, running from A to E.
  ASSERT_EQ(path.points.size(), 4u);
  EXPECT_EQ(path.points.front(), network.nodes.at("A"));
  EXPECT_EQ(path.points[2], network.nodes.at("C"));
  EXPECT_EQ(path.points.back(), network.nodes.at("E"));
  EXPECT_NEAR(PolylineMetres(path.points), 250.0, 1e-6);
  EXPECT_TRUE(path.Usable());
}

TEST(FindTaxiPath, ARouteOfOneNodeHasNoPath) {
  NetworkBuilder builder;
  builder.Node("A", 0, 0).Node("B", 100, 0).Edge(1, "A", "B");
  const TaxiPath path = FindTaxiPath(builder.network(), {}, {"A"});
  EXPECT_FALSE(path.Usable());
  EXPECT_EQ(path.legEnds, (std::vector<double>{0.0}));
  EXPECT_TRUE(path.points.empty() && path.nodes.empty());
}

TEST(FindTaxiPath, TheFirstLegsMessageStands) {
  NetworkBuilder builder;
  builder.Node("G", 0, 300).Node("H1", 0, 100).Node("R1", 0, 0).Node("S1", 0, -100).Node("Z", 500, 500);
  builder.Edge(1, "G", "H1").Edge(2, "H1", "R1").Edge(3, "R1", "S1");
  const TaxiPath path = FindTaxiPath(builder.network(), {Runway(-1000, 0, 1000, 0)}, {"G", "S1", "Z"});
  EXPECT_EQ(path.edgeIds, (Edges{1}));
  EXPECT_EQ(path.message, kNoRunwayFreeRoute);
}

// The sample airports: every pair of nodes the runway-free search joins is
// joined without a runway link, and the multi-source search agrees with the
// single-pair one on the distance.
TEST(ShortestPathsOnSampleAirports, RunwayFreePathsKeepOffEveryRunwayLink) {
  for (const char* airport : {"KROC", "LZIB"}) {
    const TaxiNetwork network = SampleNetwork(airport);
    const std::vector<RunwayGeometry> runways = SampleRunways(airport);
    const TaxiGraph graph = MarkRunwayEdges(network, runways);
    ASSERT_GT(graph.NodeCount(), 50u) << airport;
    std::unordered_map<std::int32_t, bool> runwayEdge;
    for (const TaxiLink& link : graph.links) runwayEdge[link.edgeId] = link.runway;

    // From the first node (in id order) with no runway link.
    std::string from;
    for (std::size_t n = 0; n < graph.NodeCount() && from.empty(); ++n) {
      const auto links = graph.LinksOf(static_cast<std::int32_t>(n));
      if (std::none_of(links.begin(), links.end(), [](const TaxiLink& link) { return link.runway; })) {
        from = graph.nodeIds[n];
      }
    }
    int found = 0;
    TaxiSearchTables tables;
    ShortestPathOnNetwork(tables, graph, {{from, 0.0, 1}}, false);
    for (const std::string& to : graph.nodeIds) {
      std::string message;
      const std::vector<std::int32_t> path = FindRunwayFreePath(network, runways, from, to, message, &graph);
      for (const std::int32_t id : path) EXPECT_FALSE(runwayEdge.at(id)) << airport << " " << from << "->" << to;
      if (message.empty() && !path.empty()) {
        ++found;
        double cost = 0.0;
        for (const std::int32_t id : path) {
          for (const TaxiLink& link : graph.links) {
            if (link.edgeId == id) {
              cost += link.cost;
              break;
            }
          }
        }
        EXPECT_NEAR(cost, tables.DistanceTo(to), 1e-6) << airport << " " << to;
      }
    }
    EXPECT_GT(found, 20) << airport;
  }
}

}  // namespace
