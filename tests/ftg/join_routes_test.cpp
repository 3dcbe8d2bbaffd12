// The join routes offered from an aircraft to a node: where via nodes may
// lie, which routes are dropped (duplicates, early repeats, routes starting
// behind, routes much longer than the shortest), their order, labels and
// label points; and, on the sample airports, that every route offered from a
// stand is one chain from the aircraft to the target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftg/network/join_routes.h"
#include "ftg/network/route_geometry.h"
#include "network_fixture.h"
#include "sample_airport.h"

namespace {

using namespace ftgtest;
using Edges = std::vector<std::int32_t>;

std::vector<std::string> Labels(const std::vector<FtgJoinRoute>& routes) {
  std::vector<std::string> labels;
  for (const FtgJoinRoute& route : routes) labels.push_back(route.label);
  return labels;
}

// The aircraft at (-50, 0) on edge 1 from S (-100, 0) to A (0, 0); from A
// two ways north to T (0, 900): straight up taxiway K, or 50 m east first
// and up taxiway `second` to B2, whose forward distance is `viaMetres`.
TaxiNetwork TwoWaysNorth(double viaMetres, const std::string& second) {
  NetworkBuilder builder;
  const double up = viaMetres - 50.0 - 50.0;  // aircraft to A, then 50 m east
  builder.Node("S", -100, 0).Node("A", 0, 0).Node("B1", 0, 849.9).Node("B2", 50, up).Node("T", 0, 900);
  builder.Edge(1, "S", "A", {.name = "G"});
  builder.Edge(2, "A", "B1", {.name = "K"}).Edge(3, "B1", "T", {.name = "K"});
  builder.Edge(4, "A", "B2", {.shape = {{50, 0}}, .name = second}).Edge(5, "B2", "T", {.name = second});
  return builder.Build();
}

TEST(JoinRoutes, AViaNodeCountsUpTo900ForwardMetres) {
  const struct {
    double via;
    std::vector<std::string> labels;
  } cases[] = {
      {899.9, {"G - K", "G - L"}},
      {900.1, {"G - K"}},
  };
  for (const auto& c : cases) {
    const TaxiNetwork network = TwoWaysNorth(c.via, "L");
    const std::vector<FtgJoinRoute> routes =
        BuildRouteFromAircraft(network, {}, At(-50, 0), -1.0, "", "T", kJoinRouteCount);
    EXPECT_EQ(Labels(routes), c.labels) << c.via;
    for (const FtgJoinRoute& route : routes) {
      EXPECT_EQ(route.startNode, "S") << "the route runs along the aircraft's edge from its far end";
      EXPECT_EQ(WalkRoute(network, route.edges, route.startNode), "T") << route.label;
    }
  }
}

TEST(JoinRoutes, RoutesWithTheSameTaxiwaysAreOfferedOnce) {
  const TaxiNetwork network = TwoWaysNorth(800.0, "K");
  const std::vector<FtgJoinRoute> routes =
      BuildRouteFromAircraft(network, {}, At(-50, 0), -1.0, "", "T", kJoinRouteCount);
  ASSERT_EQ(Labels(routes), (std::vector<std::string>{"G - K"}));
  EXPECT_EQ(routes[0].edges, (Edges{1, 2, 3})) << "the first added, the direct route";
}

TEST(JoinRoutes, TheShortestComesFirstAndTheLongestAre1Point6TimesItPlus250m) {
  auto Route = [](double length) {
    FtgJoinRoute route;
    route.lengthM = length;
    return route;
  };
  std::vector<FtgJoinRoute> routes = {Route(400), Route(891), Route(890), Route(500)};
  KeepNearBestRoutes(routes, 400);
  ASSERT_EQ(routes.size(), 3u);
  EXPECT_EQ(routes[1].lengthM, 890.0);

  const TaxiNetwork network = TwoWaysNorth(899.9, "L");
  const std::vector<FtgJoinRoute> offered =
      BuildRouteFromAircraft(network, {}, At(-50, 0), -1.0, "", "T", kJoinRouteCount);
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_LT(offered[0].lengthM, offered[1].lengthM);
  EXPECT_NEAR(offered[0].lengthM, 1000.0, 0.5) << "the whole edge under the aircraft, then up K";
}

TEST(JoinRoutes, ATaxiwayLeftAndTakenAgainEarlyIsARepeat) {
  NetworkBuilder builder;
  const std::vector<std::string> names = {"K", "L", "K", "M", "", "K"};
  builder.Node("n0", 0, 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    builder.Node("n" + std::to_string(i + 1), 100.0 * (i + 1), 0)
        .Edge(static_cast<std::int32_t>(i + 1), "n" + std::to_string(i), "n" + std::to_string(i + 1),
              {.name = names[i]});
  }
  const TaxiNetwork network = builder.Build();
  const struct {
    Edges edges;
    bool repeated;
    const char* described;
  } cases[] = {
      {{1, 2, 3}, true, "K - L - K"},
      {{1, 2, 4, 6}, false, "K - L - M"},  // K, L, M, K: the fourth may repeat
      {{1, 1, 2}, false, "K - L"},         // a name is listed once while it lasts
      {{5}, false, "direct"},
      {{99, 4}, false, "M"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HasRepeatedTaxiway(network, c.edges), c.repeated) << c.described;
    EXPECT_EQ(DescribeJoinRoute(network, c.edges), c.described);
  }
}

TEST(JoinRoutes, LoopsAreCutOutOfAWalk) {
  std::vector<std::string> nodes = {"a", "b", "c", "b", "d", "a", "e"};
  Edges edges = {1, 2, 3, 4, 5, 6};
  RemoveRouteLoops(nodes, edges);
  EXPECT_EQ(nodes, (std::vector<std::string>{"a", "e"}));
  EXPECT_EQ(edges, (Edges{6}));
}

// The aircraft at (0, 0) on edge 1 from W (-100, 0) to A (100, 0). T lies
// west: by taxiway N or Q beyond W; with the east loop also round from A by
// taxiway E, much longer.
TaxiNetwork WestAndEast(bool eastLoop) {
  NetworkBuilder builder;
  builder.Node("W", -100, 0).Node("A", 100, 0).Node("N", -300, 150).Node("Q", -300, -150).Node("T", -500, 0);
  builder.Edge(1, "W", "A", {.name = "G"});
  builder.Edge(2, "W", "N", {.name = "N"}).Edge(3, "N", "T", {.name = "N"});
  builder.Edge(4, "W", "Q", {.name = "Q"}).Edge(5, "Q", "T", {.name = "Q"});
  if (eastLoop) {
    builder.Node("E", 300, 0).Node("F", 300, 400).Node("H", -500, 400);
    builder.Edge(6, "A", "E", {.name = "E"}).Edge(7, "E", "F", {.name = "E"});
    builder.Edge(8, "F", "H", {.name = "E"}).Edge(9, "H", "T", {.name = "E"});
  }
  return builder.Build();
}

TEST(JoinRoutes, RoutesStartingBehindTheAircraftGoFirstUnlessAllDo) {
  const struct {
    bool eastLoop;
    double heading;
    std::vector<std::string> labels;
  } cases[] = {
      // Heading east, only the long way round starts ahead; it stays although
      // the ways west are far shorter.
      {true, 90.0, {"G - E"}},
      // Heading west the ways west start ahead; the way round is too long anyway.
      {true, 270.0, {"G - N", "G - Q"}},
      // No heading: nothing starts behind, the length decides.
      {true, -1.0, {"G - N", "G - Q"}},
      // Every route starts behind: all are kept.
      {false, 90.0, {"G - N", "G - Q"}},
  };
  for (const auto& c : cases) {
    const TaxiNetwork network = WestAndEast(c.eastLoop);
    const std::vector<FtgJoinRoute> routes =
        BuildRouteFromAircraft(network, {}, At(0, 0), c.heading, "", "T", kJoinRouteCount);
    EXPECT_EQ(Labels(routes), c.labels) << c.heading << (c.eastLoop ? " with the loop" : "");
    for (const FtgJoinRoute& route : routes) {
      EXPECT_EQ(route.startsBehind, !c.eastLoop && c.heading >= 0.0) << route.label;
      EXPECT_EQ(WalkRoute(network, route.edges, route.startNode), "T") << route.label;
    }
  }
}

TEST(JoinRoutes, EachLabelSitsOnAnEdgeOfItsOwnRoute) {
  const TaxiNetwork network = WestAndEast(false);
  const std::vector<FtgJoinRoute> routes = BuildRouteFromAircraft(network, {}, At(0, 0), -1.0, "", "T", 4);
  ASSERT_EQ(routes.size(), 2u);
  // Edge 1 is shared; each label goes to the first edge only its route has.
  EXPECT_TRUE(routes[0].hasLabelPoint);
  EXPECT_EQ(routes[0].labelPoint, network.edges[1].points[1]);  // edge 2, W-N
  EXPECT_EQ(routes[1].labelPoint, network.edges[3].points[1]);  // edge 4, W-Q

  // A single route: the middle point of its first edge.
  const std::vector<FtgJoinRoute> one = BuildRouteFromAircraft(network, {}, At(0, 0), -1.0, "", "T", 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].labelPoint, network.edges[0].points[1]);
}

TEST(JoinRoutes, RunwaysAreCrossedOnlyWhenTheTargetLiesBeyondThem) {
  // The aircraft on edge 1 (S-A); T beyond a runway strip along y = 100,
  // reachable across it (edges 3, 4) or, when `detour`, round it on edge 5.
  for (const bool detour : {false, true}) {
    NetworkBuilder builder;
    builder.Node("S", -100, 0).Node("A", 0, 0).Node("R", 0, 100).Node("T", 0, 200);
    builder.Edge(1, "S", "A", {.name = "G"}).Edge(3, "A", "R", {.name = "X"}).Edge(4, "R", "T", {.name = "X"});
    if (detour) builder.Edge(5, "S", "T", {.shape = {{-2000, 0}, {-2000, 200}}, .name = "Z"});
    const TaxiNetwork network = builder.Build();
    const std::vector<RunwayGeometry> runways = {Runway(-500, 100, 500, 100)};
    const std::vector<FtgJoinRoute> routes =
        BuildRouteFromAircraft(network, runways, At(-50, 0), -1.0, "", "T", kJoinRouteCount);
    ASSERT_FALSE(routes.empty()) << detour;
    bool crosses = false;
    for (const FtgJoinRoute& route : routes) {
      crosses = crosses || std::find(route.edges.begin(), route.edges.end(), 4) != route.edges.end();
    }
    EXPECT_EQ(crosses, !detour) << "runway links only when the target needs them";
    if (!detour) {
      EXPECT_EQ(routes[0].message, "No runway-free route - greens stop at the runway hold");
    }
  }
}

TEST(JoinRoutes, NothingWithoutATargetAnEdgeOrASnappedNode) {
  const TaxiNetwork network = TwoWaysNorth(800.0, "L");
  EXPECT_TRUE(BuildRouteFromAircraft(network, {}, At(-50, 0), -1.0, "", "", 4).empty());
  EXPECT_TRUE(BuildRouteFromAircraft(TaxiNetwork{}, {}, At(-50, 0), -1.0, "S", "T", 4).empty());
  // 300 m away from every edge: only the snapped node can start a route.
  EXPECT_TRUE(BuildRouteFromAircraft(network, {}, At(-50, -300), -1.0, "", "T", 4).empty());
  const std::vector<FtgJoinRoute> fromNode = BuildRouteFromAircraft(network, {}, At(-50, -300), -1.0, "S", "T", 4);
  ASSERT_FALSE(fromNode.empty());
  EXPECT_EQ(fromNode[0].startNode, "S");
  EXPECT_EQ(WalkRoute(network, fromNode[0].edges, "S"), "T");
}

// From every stand of the sample airports to the first node of each
// departure route: at most four routes, shortest first, each one chain from
// where it starts to the target, its first edge the edge under the aircraft
// or leaving the node it was snapped to.
TEST(JoinRoutesOnSampleAirports, EveryRouteFromAStandIsOneChainToTheTarget) {
  for (const char* airport : {"KROC", "LZIB"}) {
    const SampleAirport sample = LoadSampleAirport(airport);
    const nlohmann::json gates = ReadSampleJson(airport, "sector.json").at("gates");
    int offered = 0;
    for (const nlohmann::json& gate : gates) {
      const LatLon at{gate.at("lat").get<double>(), gate.at("lon").get<double>()};
      for (const FtgStandardRoute& route : sample.routes.routes) {
        if (route.dir != "dep") continue;
        const std::string& target = route.nodes.back();
        std::string message;
        const std::string snapped = SnapToTaxiNetwork(sample.network, sample.runways, at, message);
        const std::vector<FtgJoinRoute> routes = BuildRouteFromAircraft(
            sample.network, sample.runways, at, gate.value("heading", -1.0), snapped, target, kJoinRouteCount);
        ASSERT_LE(routes.size(), 4u);
        offered += static_cast<int>(routes.size());
        for (std::size_t i = 0; i < routes.size(); ++i) {
          const FtgJoinRoute& r = routes[i];
          std::string broken;
          const auto end = WalkRoute(sample.network, r.edges, r.startNode, &broken);
          ASSERT_TRUE(end) << airport << " " << gate.value("name", "") << " -> " << target << ": " << broken;
          if (r.message.empty()) {
            EXPECT_EQ(*end, target) << r.label;
          }
          if (i > 0) {
            EXPECT_LE(routes[i - 1].lengthM, r.lengthM);
          }
          EXPECT_TRUE(r.hasLabelPoint);
        }
      }
    }
    EXPECT_GT(offered, 10) << airport;
  }
}

}  // namespace
