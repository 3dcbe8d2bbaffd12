// A route as one polyline, and the network's junction curves taken in place
// of the edges they bypass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftg/network/route_geometry.h"
#include "network_fixture.h"

namespace {

using namespace ftgtest;
using Edges = std::vector<std::int32_t>;
using Line = std::vector<LatLon>;

TEST(ChainRouteEdges, EachEdgeIsTurnedToContinueTheLine) {
  // P -> Q -> R, edge 1 stored from Q to P and edge 2 stored from R to Q:
  // head to head, both must turn.
  NetworkBuilder builder;
  builder.Node("P", 0, 0).Node("Q", 100, 0).Node("R", 200, 50);
  builder.Edge(1, "Q", "P").Edge(2, "R", "Q", {.shape = {{150, 50}}});
  const TaxiNetwork& network = builder.network();
  const Line chain = ChainRouteEdges(network, {1, 2});
  EXPECT_EQ(chain, (Line{At(0, 0), At(100, 0), At(150, 50), At(200, 50)})) << "the shared node Q appears once";
}

TEST(ChainRouteEdges, TheFirstEdgeKeepsItsDirectionWhenAloneOrWhenTied) {
  NetworkBuilder builder;
  builder.Node("P", 0, 0).Node("Q", 100, 0).Edge(1, "Q", "P");
  EXPECT_EQ(ChainRouteEdges(builder.network(), {1}), (Line{At(100, 0), At(0, 0)}));
  EXPECT_TRUE(ChainRouteEdges(builder.network(), {}).empty());
  EXPECT_TRUE(ChainRouteEdges(builder.network(), {42}).empty()) << "unknown ids are skipped";
}

// A route of one edge runs from where it starts, whichever way the network
// stores the edge; a route of more edges is oriented by its edges alone.
TEST(ChainRouteEdges, ARouteOfOneEdgeRunsFromItsStart) {
  // Edge 1 is stored from Q to P, with a bend; edge 2 goes on from P to R.
  NetworkBuilder builder;
  builder.Node("P", 0, 0).Node("Q", 300, 0).Node("R", -100, 0);
  builder.Edge(1, "Q", "P", {.shape = {{150, 20}}}).Edge(2, "P", "R");
  const TaxiNetwork& network = builder.network();
  const Line stored{At(300, 0), At(150, 20), At(0, 0)};
  const Line reversed{At(0, 0), At(150, 20), At(300, 0)};
  const Line pqr{At(300, 0), At(150, 20), At(0, 0), At(-100, 0)};
  const LatLon atP = At(0, 0);
  const LatLon nearP = At(20, -15);  // an aircraft beside P
  const LatLon atQ = At(300, 0);
  const struct {
    const char* name;
    Edges route;
    const LatLon* start;
    Line expected;
  } cases[] = {
      {"from P, against the stored direction", {1}, &atP, reversed},
      {"from beside P", {1}, &nearP, reversed},
      {"from Q, the stored direction", {1}, &atQ, stored},
      {"no start: as stored", {1}, nullptr, stored},
      {"an unknown id beside the one edge", {42, 1}, &atP, reversed},
      {"two edges: the second orients the first", {1, 2}, nullptr, pqr},
      {"two edges whatever the start", {1, 2}, &atP, pqr},
  };
  for (const auto& c : cases) EXPECT_EQ(ChainRouteEdges(network, c.route, c.start), c.expected) << c.name;

  EXPECT_EQ(ChainRouteEdgesFrom(network, {1}, "P"), reversed);
  EXPECT_EQ(ChainRouteEdgesFrom(network, {1}, "Q"), stored);
  EXPECT_EQ(ChainRouteEdgesFrom(network, {1}, ""), stored) << "no start node";
  EXPECT_EQ(ChainRouteEdgesFrom(network, {1}, "X"), stored) << "a node the network lacks";
}

TEST(ChainRouteEdges, RepeatedPointsCollapseAndGapsAreJumped) {
  NetworkBuilder builder;
  builder.Node("P", 0, 0).Node("Q", 100, 0).Node("X", 300, 0).Node("Y", 400, 0);
  builder.Edge(1, "P", "Q", {.shape = {{50, 0}, {50, 0}}}).Edge(2, "X", "Y");
  EXPECT_EQ(ChainRouteEdges(builder.network(), {1, 2}), (Line{At(0, 0), At(50, 0), At(100, 0), At(300, 0), At(400, 0)}));
}

// P - Q - R - S along a taxiway, with curves where a test adds them.
class JunctionCurves : public ::testing::Test {
 protected:
  JunctionCurves() {
    builder_.Node("P", 0, 0).Node("Q", 100, 0).Node("R", 200, 0).Node("S", 300, 0);
    builder_.Edge(1, "P", "Q").Edge(2, "Q", "R").Edge(3, "R", "S");
  }
  Edges Apply(const Edges& route, const std::string& start, int* breaks = nullptr) {
    return ApplyJunctionCurves(builder_.network(), route, start, breaks);
  }
  NetworkBuilder builder_;
};

TEST_F(JunctionCurves, ACurveBetweenTwoNodesOfTheRouteReplacesTheEdgesBetweenThem) {
  builder_.Edge(9, "R", "P", {.cseg = true});
  EXPECT_EQ(Apply({1, 2, 3}, "P"), (Edges{9, 3}));
  // Driven the other way round.
  EXPECT_EQ(Apply({3, 2, 1}, "S"), (Edges{3, 9}));
}

TEST_F(JunctionCurves, TheLongestSpanFromTheEarliestNodeWins) {
  builder_.Edge(8, "P", "R", {.cseg = true}).Edge(9, "P", "S", {.cseg = true});
  EXPECT_EQ(Apply({1, 2, 3}, "P"), (Edges{9}));
}

TEST_F(JunctionCurves, ACurveBesideASingleEdgeReplacesIt) {
  builder_.Edge(9, "Q", "R", {.cseg = true});
  EXPECT_EQ(Apply({2}, "Q"), (Edges{9}));
  EXPECT_EQ(Apply({1, 2, 3}, "P"), (Edges{1, 9, 3}));
}

TEST_F(JunctionCurves, ACurveAlreadyInTheRouteIsNotUsedAgain) {
  builder_.Edge(9, "Q", "R", {.cseg = true});
  EXPECT_EQ(Apply({1, 9, 3}, "P"), (Edges{1, 9, 3}));
}

TEST_F(JunctionCurves, ARouteThatIsNotOneChainIsTakenRunByRun) {
  builder_.Node("X", 500, 0).Node("Y", 600, 0).Node("Z", 700, 0);
  builder_.Edge(4, "X", "Y").Edge(5, "Y", "Z").Edge(9, "X", "Z", {.cseg = true}).Edge(8, "P", "R", {.cseg = true});
  int breaks = -1;
  // 1, 2 run from P; 4 does not start at R: a break, after which 4, 5 ...
  // are walked on from Y, the end of 4 that 5 touches.
  EXPECT_EQ(Apply({1, 2, 4, 5}, "P", &breaks), (Edges{8, 4, 5}));
  EXPECT_EQ(breaks, 1);
  // An unknown id is passed through and breaks the chain too.
  EXPECT_EQ(Apply({1, 2, 77, 3}, "P", &breaks), (Edges{8, 77, 3}));
  EXPECT_EQ(breaks, 1);
}

TEST_F(JunctionCurves, NothingChangesWithoutARouteAStartOrACurve) {
  EXPECT_EQ(Apply({1, 2, 3}, "P"), (Edges{1, 2, 3})) << "no curve in the network";
  builder_.Edge(9, "R", "P", {.cseg = true});
  EXPECT_EQ(Apply({}, "P"), Edges{});
  EXPECT_EQ(Apply({1, 2, 3}, ""), (Edges{1, 2, 3}));
}

TEST(ShortcutWithCurves, EndsWithinItsPassesOnAnyRun) {
  // A curve map that would always offer a shortcut if the rule allowed
  // reusing one: the run ends all the same, and each pair once.
  CurveMap curves{{CurvePairKey("A", "B"), 7}, {CurvePairKey("B", "A"), 7}};
  std::vector<std::int32_t> edges{1, 2, 3, 4};
  std::vector<std::string> nodes{"A", "B", "A", "B", "A"};
  ShortcutWithCurves(curves, edges, nodes);
  EXPECT_EQ(nodes.front(), "A");
  EXPECT_EQ(edges.size() + 1, nodes.size());
  EXPECT_EQ(CurvePairKey("b", "A"), std::string("A\x1F") + "b");
}

}  // namespace

// A taxiway P - Q - R - S with spurs: T off Q, U off T, and a loop
// Q - V - W - Q.
class ChainedLegs : public ::testing::Test {
 protected:
  ChainedLegs() {
    builder_.Node("P", 0, 0).Node("Q", 100, 0).Node("R", 200, 0).Node("S", 300, 0);
    builder_.Node("T", 100, 80).Node("U", 100, 160).Node("V", 150, -60).Node("W", 50, -60);
    builder_.Edge(1, "P", "Q").Edge(2, "Q", "R").Edge(3, "R", "S");
    builder_.Edge(4, "Q", "T").Edge(5, "T", "U");
    builder_.Edge(6, "Q", "V").Edge(7, "V", "W").Edge(8, "W", "Q");
  }
  NetworkBuilder builder_;
};

// Each leg after the first begins at a via; the note names the vias the
// cuts took out that the route no longer passes, every one of them.
TEST_F(ChainedLegs, AWayOutToAViaAndBackIsCutSoTheRouteStaysOneChain) {
  const struct {
    const char* what;
    std::vector<RouteLeg> legs;
    Edges route;
    std::vector<std::string> passedOver;
    const char* note;
  } cases[] = {
      {"no doubling back", {{"P", {1, 2}}, {"R", {3}}}, {1, 2, 3}, {}, ""},
      {"out to U on its spur and back",
       {{"P", {1, 4, 5}}, {"U", {5, 4, 2, 3}}},
       {1, 2, 3},
       {"U", "T"},
       "Via 1 is left out of the route"},
      {"two vias on one spur",
       {{"P", {1, 4}}, {"T", {5}}, {"U", {5, 4, 2}}},
       {1, 2},
       {"U", "T"},
       "Via 1 and via 2 are left out of the route"},
      {"past the next via and back",
       {{"P", {1, 2, 3}}, {"S", {3, 2}}, {"Q", {4}}},
       {1, 4},
       {"S", "R"},
       "Via 1 is left out of the route"},
      {"a loop that takes no edge twice stays", {{"P", {1, 6, 7}}, {"W", {8, 2}}}, {1, 6, 7, 8, 2}, {}, ""},
      {"around half the loop and back the way it came",
       {{"P", {1, 6, 7}}, {"W", {7, 6, 2}}},
       {1, 2},
       {"W", "V"},
       "Via 1 is left out of the route"},
      {"around the loop, then out to T and back: only the spur goes",
       {{"P", {1, 6, 7}}, {"W", {8, 4}}, {"T", {4, 2}}},
       {1, 6, 7, 8, 2},
       {"T"},
       "Via 2 is left out of the route"},
      {"out and back from the start",
       {{"Q", {2, 3}}, {"S", {3, 2, 1}}},
       {1},
       {"S", "R"},
       "Via 1 is left out of the route"},
      {"a leg that begins apart is cut on its own",
       {{"P", {1}}, {"T", {5}}, {"U", {5, 4, 2}}},
       {1, 4, 2},
       {"U"},
       "Via 2 is left out of the route"},
      {"a via cut out of one stretch that another passes is not named",
       {{"P", {1, 4, 5}}, {"U", {5, 4}}, {"X", {99}}, {"T", {4, 2}}},
       {1, 99, 4, 2},
       {"U", "T"},
       "Via 1 is left out of the route"},
      {"an id the network lacks is kept and begins a new stretch",
       {{"P", {1, 99}}, {"Q", {2, 3}}},
       {1, 99, 2, 3},
       {},
       ""},
      {"an edge an earlier stretch took is dropped",
       {{"P", {1, 2}}, {"X", {99}}, {"Q", {2, 3}}},
       {1, 2, 99, 3},
       {},
       ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> passedOver;
    const Edges route = ChainLegs(builder_.network(), c.legs, &passedOver);
    EXPECT_EQ(route, c.route) << c.what;
    EXPECT_EQ(passedOver, c.passedOver) << c.what;
    std::vector<std::string> vias;
    for (std::size_t leg = 1; leg < c.legs.size(); ++leg) vias.push_back(c.legs[leg].start);
    EXPECT_EQ(LeftOutNote(builder_.network(), route, c.legs[0].start, NumberedPoints("via", vias), passedOver),
              c.note)
        << c.what;
  }
}
