// The taxi network's search graph: what an edge costs, when it counts as a
// runway edge, and how nodes and links are laid out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftg/network/route_metric.h"
#include "ftg/network/taxi_graph.h"
#include "network_fixture.h"

namespace {

using namespace ftgtest;

const TaxiLink& OnlyLinkOf(const TaxiGraph& graph, const std::string& node) {
  const auto links = graph.LinksOf(graph.Find(node));
  EXPECT_EQ(links.size(), 1u) << node;
  return links.front();
}

// A runway along the x axis at north 0, 45 m wide: its strip reaches 30.5 m
// each side.
const std::vector<RunwayGeometry> kStripRunway = {Runway(-1000, 0, 1000, 0)};

TEST(TaxiGraph, CostIsLengthFourTimesOnARunwayAndNeverBelowOneMetre) {
  struct Case {
    const char* name;
    EdgeOptions options;
    double north0, north1;  // the edge runs 100 m east from (0, north0) to (100, north1)
    bool withRunway;
    double factor;
    bool runway;
  };
  const Case cases[] = {
      {"plain taxiway far from the runway", {}, 200, 200, true, 1.0, false},
      {"marked rwy by the service", {.rwy = true}, 200, 200, true, 4.0, true},
      {"crossing the strip, not marked", {}, -100, 100, true, 4.0, true},
      {"crossing, but no runways given", {}, -100, 100, false, 1.0, false},
      {"along the strip's edge inside it", {}, 30, 30, true, 4.0, true},
      {"along just outside the strip", {}, 31, 31, true, 1.0, false},
  };
  for (const Case& c : cases) {
    NetworkBuilder builder;
    builder.Node("A", 0, c.north0).Node("B", 100, c.north1).Edge(7, "A", "B", c.options);
    const TaxiGraph graph = MarkRunwayEdges(builder.network(), c.withRunway ? kStripRunway : std::vector<RunwayGeometry>{});
    const TaxiLink& link = OnlyLinkOf(graph, "A");
    const double length = PolylineMetres(builder.network().edges[0].points);
    EXPECT_NEAR(link.cost, length * c.factor, 1e-9) << c.name;
    EXPECT_EQ(link.runway, c.runway) << c.name;
    EXPECT_EQ(link.edgeId, 7) << c.name;
  }

  NetworkBuilder zero;
  zero.Node("A", 0, 200).Node("B", 0, 200).Edge(1, "A", "B").Node("C", 0, 0).Node("D", 0, 0).Edge(2, "C", "D");
  const TaxiGraph graph = MarkRunwayEdges(zero.network(), kStripRunway);
  EXPECT_EQ(OnlyLinkOf(graph, "A").cost, 1.0) << "a zero-length edge is never free";
  // A zero-length edge has one sample, its midpoint: on the centre line.
  EXPECT_EQ(OnlyLinkOf(graph, "C").cost, 4.0);
}

TEST(TaxiGraph, OnlyPointsBetweenAVertexAndTheNextAreTestedAgainstTheStrip) {
  // A bend whose corner lies in the strip (25 m from the centre line) while
  // the midpoints of its two 50 m legs stay outside: not a runway edge.
  NetworkBuilder steep;
  steep.Node("A", -40, 55).Node("B", 40, 55).Edge(1, "A", "B", {.shape = {{0, 25}}});
  EXPECT_FALSE(OnlyLinkOf(MarkRunwayEdges(steep.network(), kStripRunway), "A").runway);

  // The same corner reached at a shallow angle: a 25 m sample of a leg
  // falls in the strip.
  NetworkBuilder shallow;
  shallow.Node("A", -200, 45).Node("B", 200, 45).Edge(1, "A", "B", {.shape = {{0, 25}}});
  EXPECT_TRUE(OnlyLinkOf(MarkRunwayEdges(shallow.network(), kStripRunway), "A").runway);
}

TEST(TaxiGraph, ASegmentOfAnyLengthIsJudgedByItsSamplesNearTheStrip) {
  // 2000 km from north to south across the runway: its samples are 25 m
  // apart, and those within the strip decide.
  NetworkBuilder crossing;
  crossing.Node("N", 3, 1'000'000).Node("S", 3, -1'000'000).Edge(1, "N", "S");
  EXPECT_TRUE(OnlyLinkOf(MarkRunwayEdges(crossing.network(), kStripRunway), "N").runway);

  // The same length well east of the runway's end.
  NetworkBuilder beside;
  beside.Node("N", 1100, 1'000'000).Node("S", 1100, -1'000'000).Edge(1, "N", "S");
  EXPECT_FALSE(OnlyLinkOf(MarkRunwayEdges(beside.network(), kStripRunway), "N").runway);
}

TEST(TaxiGraph, NodesAreNumberedInByteOrderAndLinksFollowTheEdges) {
  NetworkBuilder builder;
  builder.Node("b", 0, 100).Node("B", 100, 100).Node("a", 200, 100).Node("10", 300, 100).Node("9", 400, 100);
  builder.Edge(3, "b", "B").Edge(1, "b", "a").Edge(2, "9", "b").Edge(4, "10", "10").Node("lonely", 0, 0);
  const TaxiGraph graph = MarkRunwayEdges(builder.network(), {});
  // Upper case before lower case, "10" before "9"; a node without edges is
  // no node of the graph.
  EXPECT_EQ(graph.nodeIds, (std::vector<std::string>{"10", "9", "B", "a", "b"}));
  EXPECT_EQ(graph.Find("lonely"), -1);

  std::vector<std::int32_t> edgesOfB;
  for (const TaxiLink& link : graph.LinksOf(graph.Find("b"))) edgesOfB.push_back(link.edgeId);
  EXPECT_EQ(edgesOfB, (std::vector<std::int32_t>{3, 1, 2}));

  // A loop gives its node two links, both back to itself.
  const auto loop = graph.LinksOf(graph.Find("10"));
  ASSERT_EQ(loop.size(), 2u);
  EXPECT_EQ(loop[0].neighbour, graph.Find("10"));
  EXPECT_EQ(loop[1].neighbour, graph.Find("10"));
}

TEST(TaxiGraph, AnUnavailableNetworkHasAnEmptyGraph) {
  NetworkBuilder builder;
  builder.Node("A", 0, 0).Node("B", 100, 0).Edge(1, "A", "B");
  TaxiNetwork network = builder.Build();
  network.available = false;
  EXPECT_EQ(MarkRunwayEdges(network, {}).NodeCount(), 0u);
}

TEST(TaxiGraph, IsOnRunwayReachesHalfTheWidthPlusEightMetres) {
  EXPECT_TRUE(IsOnRunway(At(0, 30.4), kStripRunway));
  EXPECT_FALSE(IsOnRunway(At(0, 30.6), kStripRunway));
  EXPECT_TRUE(IsOnRunway(At(1000, -30.4), kStripRunway));
  EXPECT_FALSE(IsOnRunway(At(1031, 0), kStripRunway)) << "beyond the end";
  EXPECT_FALSE(IsOnRunway(At(0, 0), {}));
}

}  // namespace
