// Placing an aircraft on the taxi network: the edge under it, the nearest
// node and the start edge of a route, with and without the network's index.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ftg/network/network_snapping.h"
#include "network_fixture.h"

namespace {

using namespace ftgtest;
using Edges = std::vector<std::int32_t>;

const std::vector<RunwayGeometry> kSnapRunway = {Runway(-1000, 0, 1000, 0)};

// A taxiway along north 200 (edge 1, T1 to T2), a second one parallel at
// north 280 (edge 2, U1 to U2), a link from the runway's hold at north 100
// up to T1 (edge 3, whose end H lies 100 m from the centre line), and a
// connector S1 whose end lies on the runway strip (edge 4).
class Snapping : public ::testing::Test {
 protected:
  Snapping() {
    builder_.Node("T1", 0, 200).Node("T2", 400, 200).Node("U1", 0, 280).Node("U2", 400, 280).Node("H", -100, 100);
    builder_.Node("S0", 600, 200).Node("S1", 600, 20);
    builder_.Edge(1, "T1", "T2").Edge(2, "U1", "U2").Edge(3, "H", "T1").Edge(4, "S0", "S1");
    index_ = IndexTaxiNetwork(builder_.network());
  }
  // The answer with and without the index, which must agree.
  std::int32_t Edge(double east, double north) {
    const std::int32_t plain = NearestNetworkEdge(builder_.network(), kSnapRunway, At(east, north));
    EXPECT_EQ(NearestNetworkEdge(builder_.network(), kSnapRunway, At(east, north), &index_), plain) << east << "," << north;
    return plain;
  }
  std::string Node(double east, double north, std::string& message) {
    const std::string plain = SnapToTaxiNetwork(builder_.network(), kSnapRunway, At(east, north), message);
    std::string indexedMessage;
    EXPECT_EQ(SnapToTaxiNetwork(builder_.network(), kSnapRunway, At(east, north), indexedMessage, &index_), plain);
    EXPECT_EQ(indexedMessage, message);
    return plain;
  }
  NetworkBuilder builder_;
  TaxiNetworkIndex index_;
};

TEST_F(Snapping, TheEdgeUnderTheAircraftIsTheNearestWithinFortyMetres) {
  EXPECT_EQ(Edge(200, 200 + 39.9), 1);
  EXPECT_EQ(Edge(200, 200 - 39.9), 1);
}

TEST_F(Snapping, FortyMetresIsTooFar) {
  EXPECT_EQ(Edge(200, 200 - 40.01), -1);
  EXPECT_EQ(Edge(900, 200), -1);
}

TEST_F(Snapping, OfEquallyNearEdgesTheEarlierWins) {
  // Edge 9 lies on edge 2, later in the list.
  builder_.Node("V1", 0, 280).Node("V2", 400, 280).Edge(9, "V1", "V2");
  index_ = IndexTaxiNetwork(builder_.network());
  EXPECT_EQ(Edge(200, 260), 2);
}

TEST_F(Snapping, NoEdgeUnderAnAircraftOnARunwayOrNearOneWhoseEndIsOnIt) {
  // On the runway, 20 m from the connector: still none.
  EXPECT_EQ(Edge(610, 0), -1);
  // Beside the connector, away from the runway: its end S1 is on the strip.
  EXPECT_EQ(Edge(620, 120), -1);
  // A runway edge is not tried past: the next nearest edge does not stand in.
  builder_.Node("R1", 200, 160).Node("R2", 300, 160).Edge(5, "R1", "R2", {.rwy = true});
  index_ = IndexTaxiNetwork(builder_.network());
  EXPECT_EQ(Edge(250, 170), -1);
}

TEST_F(Snapping, TheNodeSnapTakesTheNearestNodeWithin500Metres) {
  std::string message = "stale";
  EXPECT_EQ(Node(10, 210, message), "T1");
  EXPECT_EQ(message, "");
  EXPECT_EQ(Node(3000, 3000, message), "");
  EXPECT_EQ(message, kNotOnTaxiNetwork);
}

TEST_F(Snapping, OnARunwayOnlyNodesClearOfItCount) {
  std::string message;
  // On the runway next to S1 (on the strip): T1 or S0 instead.
  EXPECT_EQ(Node(600, 0, message), "S0");
  // A network whose only nodes within reach are on the runway.
  NetworkBuilder onRunway;
  onRunway.Node("R1", 0, 10).Node("R2", 100, -10).Edge(1, "R1", "R2");
  std::string plain;
  EXPECT_EQ(SnapToTaxiNetwork(onRunway.network(), kSnapRunway, At(50, 0), plain), "");
  EXPECT_EQ(plain, kNoNodeClearOfRunway);
  // Off the runway the same nodes are fine.
  EXPECT_EQ(SnapToTaxiNetwork(onRunway.network(), kSnapRunway, At(0, 100), plain), "R1");
}

TEST_F(Snapping, OfEquallyNearNodesTheSmallerIdWins) {
  NetworkBuilder twins;
  twins.Node("b", 0, 100).Node("a", 0, 100).Node("C", 0, 100);
  std::string message;
  EXPECT_EQ(SnapToTaxiNetwork(twins.network(), {}, At(0, 0), message), "C");
  const TaxiNetworkIndex index = IndexTaxiNetwork(twins.network());
  EXPECT_EQ(SnapToTaxiNetwork(twins.network(), {}, At(0, 0), message, &index), "C");
}

// A line of nodes W - A === B - E (edge 10 from A to B, 100 m) with the
// aircraft on edge 10.
class StartEdge : public ::testing::Test {
 protected:
  StartEdge() {
    builder_.Node("W", -100, 500).Node("A", 0, 500).Node("B", 100, 500).Node("E", 200, 500);
    builder_.Edge(1, "W", "A").Edge(10, "A", "B").Edge(2, "B", "E");
  }
  Edges Start(double east, const std::string& target, const std::string& fallback = "W") {
    message_ = "stale";
    startNode_ = "stale";
    return StartEdgeFromPosition(builder_.network(), kSnapRunway, At(east, 500), fallback, target, message_, &startNode_);
  }
  NetworkBuilder builder_;
  std::string message_;
  std::string startNode_;
};

TEST_F(StartEdge, ATargetAtAnEndOfTheEdgeIsOneEdgeFromTheOtherEnd) {
  EXPECT_EQ(Start(20, "B"), (Edges{10}));
  EXPECT_EQ(startNode_, "A");
  EXPECT_EQ(message_, "");
  EXPECT_EQ(Start(20, "A"), (Edges{10}));
  EXPECT_EQ(startNode_, "B");
}

TEST_F(StartEdge, TheRouteLeavesTheEdgeThroughTheCheaperEnd) {
  // Towards E: out through B; the route starts on edge 10 from A.
  EXPECT_EQ(Start(20, "E"), (Edges{10, 2}));
  EXPECT_EQ(startNode_, "A");
  // Towards W: out through A.
  EXPECT_EQ(Start(80, "W"), (Edges{10, 1}));
  EXPECT_EQ(startNode_, "B");
}

TEST(StartEdgeTie, EqualCostsThroughBothEndsChooseEndA) {
  // Coordinates that are exact in binary, so both ways cost exactly the
  // same: the aircraft halfway along edge 10 from A to B, Z north of it and
  // joined to both ends.
  const double step = 1.0 / 1024.0;
  NetworkBuilder builder;
  builder.NodeAt("A", {50.5, 8.0 - step}).NodeAt("B", {50.5, 8.0 + step}).NodeAt("Z", {50.5 + 2 * step, 8.0});
  builder.Edge(10, "A", "B").Edge(12, "B", "Z").Edge(11, "A", "Z");
  std::string message;
  std::string start;
  // 2 * step of longitude is about 140 m: the aircraft is 70 m from each end.
  const LatLon aircraft{50.5, 8.0};
  EXPECT_EQ(StartEdgeFromPosition(builder.network(), kSnapRunway, aircraft, "", "Z", message, &start), (Edges{10, 11}));
  EXPECT_EQ(start, "B");
}

TEST_F(StartEdge, WithoutAWayOutTheFallbackNodeIsSearchedFrom) {
  builder_.Node("F", 0, 2000).Node("G", 100, 2000).Edge(20, "F", "G");
  EXPECT_EQ(Start(20, "G", "F"), (Edges{20}));
  EXPECT_EQ(startNode_, "F");
  // Off the network the fallback is all there is; without one, nothing.
  message_ = "stale";
  EXPECT_EQ(StartEdgeFromPosition(builder_.network(), kSnapRunway, At(5000, 5000), "", "E", message_, &startNode_),
            Edges{});
  EXPECT_EQ(message_, "");
  EXPECT_EQ(startNode_, "");
}

TEST(SumEdgeLengths, EachEdgeCountsOnceAndUnknownIdsNothing) {
  NetworkBuilder builder;
  builder.Node("A", 0, 0).Node("B", 100, 0).Node("C", 100, 50).Edge(1, "A", "B").Edge(2, "B", "C");
  EXPECT_NEAR(SumEdgeLengths(builder.network(), {1, 2, 1, 99}), 150.0, 1e-6);
  EXPECT_EQ(SumEdgeLengths(builder.network(), {}), 0.0);
}

// The index answers as the plain scans do, everywhere around the sample
// airports, for aircraft on and off taxiways and runways.
TEST(SnappingOnSampleAirports, TheIndexChangesNoAnswer) {
  for (const char* airport : {"KROC", "LZIB"}) {
    const TaxiNetwork network = SampleNetwork(airport);
    const std::vector<RunwayGeometry> runways = SampleRunways(airport);
    const TaxiNetworkIndex index = IndexTaxiNetwork(network);
    std::mt19937 random(7);
    int onEdges = 0;
    for (int i = 0; i < 3000; ++i) {
      // Half near an edge's point, half anywhere within 3 km.
      LatLon position;
      if (i % 2 == 0) {
        const TaxiEdge& edge = network.edges[random() % network.edges.size()];
        const LatLon& base = edge.points[random() % edge.points.size()];
        std::uniform_real_distribution<double> offset(-0.0006, 0.0006);
        position = {base.lat + offset(random), base.lon + offset(random)};
      } else {
        const LatLon& base = network.nodes.begin()->second;
        std::uniform_real_distribution<double> offset(-0.03, 0.03);
        position = {base.lat + offset(random), base.lon + offset(random)};
      }
      const std::int32_t edge = NearestNetworkEdge(network, runways, position);
      EXPECT_EQ(NearestNetworkEdge(network, runways, position, &index), edge) << airport << " " << i;
      onEdges += edge >= 0;
      std::string plain;
      std::string indexed;
      EXPECT_EQ(SnapToTaxiNetwork(network, runways, position, indexed, &index),
                SnapToTaxiNetwork(network, runways, position, plain))
          << airport << " " << i;
      EXPECT_EQ(indexed, plain);
    }
    EXPECT_GT(onEdges, 200) << airport;
  }
}

}  // namespace
