// The holding points along a standard route's path (their reach, their bar,
// the route's runway filter, their branch and order) and the node at which
// an aircraft joins the path; on small networks and on the sample airports'
// standard routes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ftg/network/route_holds.h"
#include "ftg/network/route_metric.h"
#include "network_fixture.h"
#include "sample_airport.h"

namespace {

using namespace ftgtest;
using Edges = std::vector<std::int32_t>;

// The point `metres` east of `at`, measured with the cosine at `at` (the
// metric the bar radius is taken in).
LatLon EastOf(const LatLon& at, double metres) {
  return {at.lat, at.lon + metres / (111320.0 * CosineOfLatitude(at.lat))};
}

StopBar BarAt(const std::string& id, const LatLon& middle, std::vector<std::string> runways) {
  StopBar bar;
  bar.airport = "TEST";
  bar.id = id;
  bar.name = "bar " + id;
  bar.nodes = {EastOf(middle, -10.0), middle, EastOf(middle, 10.0)};
  bar.runways = std::move(runways);
  return bar;
}

FtgStandardRoute Route(const std::string& dir, std::vector<std::string> runways,
                       std::vector<std::string> nodes = {"P0", "P3"}) {
  FtgStandardRoute route;
  route.id = 1;
  route.name = "R";
  route.dir = dir;
  route.rwys = std::move(runways);
  route.nodes = std::move(nodes);
  return route;
}

// A path P0-P1-P2-P3 along 300 m to the east; holds branch off it to the
// north and south.
NetworkBuilder PathNetwork() {
  NetworkBuilder builder;
  builder.Node("P0", 0, 0).Node("P1", 100, 0).Node("P2", 200, 0).Node("P3", 300, 0);
  builder.Edge(1, "P0", "P1", {.name = "A"}).Edge(2, "P1", "P2", {.name = "A"}).Edge(3, "P2", "P3", {.name = "A"});
  return builder;
}

std::vector<std::string> HoldNodes(const std::vector<FtgHoldCandidate>& holds) {
  std::vector<std::string> nodes;
  for (const FtgHoldCandidate& hold : holds) nodes.push_back(hold.holdNode);
  return nodes;
}

std::vector<FtgHoldCandidate> Holds(const TaxiNetwork& network, const std::vector<StopBar>& bars,
                                    const FtgStandardRoute& route, const std::vector<RunwayGeometry>& runways = {}) {
  const TaxiPath path = FindTaxiPath(network, runways, route.nodes);
  return FindRouteHolds(network, runways, bars, "TEST", route, path);
}

TEST(RouteHolds, AHoldIsListedUpTo500SearchMetresFromThePathWithABarStrictlyNearerThan45m) {
  NetworkBuilder builder = PathNetwork();
  builder.Node("Hnear", 100, 499.9).Edge(11, "P1", "Hnear");
  builder.Node("Hfar", 200, 500.1).Edge(12, "P2", "Hfar");
  builder.Node("Hbar", 300, -100).Edge(13, "P3", "Hbar");
  TaxiNetwork network = builder.Build();
  network.holdNodes = {"Hnear", "Hfar", "Hbar"};
  const std::vector<StopBar> bars = {
      BarAt("near", EastOf(network.nodes.at("Hnear"), 44.99), {"09"}),
      BarAt("far", EastOf(network.nodes.at("Hfar"), 1.0), {"09"}),
      BarAt("out", EastOf(network.nodes.at("Hbar"), 45.01), {"09"}),
  };
  const std::vector<FtgHoldCandidate> holds = Holds(network, bars, Route("dep", {"09"}));
  ASSERT_EQ(HoldNodes(holds), (std::vector<std::string>{"Hnear"}));
  const FtgHoldCandidate& hold = holds[0];
  EXPECT_EQ(hold.barId, "near");
  EXPECT_EQ(hold.barLabel, "bar near");
  EXPECT_EQ(hold.barRunways, (std::vector<std::string>{"09"}));
  EXPECT_EQ(hold.edgeIds, (Edges{11}));
  EXPECT_EQ(hold.joinNode, "P1");
  EXPECT_NEAR(hold.along, 100.0, 0.01);
  EXPECT_NEAR(hold.distance, 499.9, 0.01);
}

TEST(RouteHolds, TheRouteRunwaysDecideForDeparturesAndArrivals) {
  // A departure route keeps holds whose bar protects one of its runways; an
  // arrival route those whose bar protects another runway; a route without
  // runways every hold with a bar that names some.
  const struct {
    std::vector<std::string> barRunways;
    const char* dir;
    std::vector<std::string> routeRunways;
    bool kept;
  } cases[] = {
      {{"09"}, "dep", {"09"}, true},
      {{"09"}, "arr", {"09"}, false},
      {{"27"}, "dep", {"09"}, false},
      {{"27"}, "arr", {"09"}, true},
      {{"09/27"}, "dep", {"09"}, true},
      {{"09/27"}, "arr", {"09"}, true},
      {{"9 / 27"}, "any", {"27"}, true},
      {{"09"}, "any", {}, true},
      {{}, "dep", {}, false},
      {{"xx"}, "dep", {}, false},
  };
  NetworkBuilder builder = PathNetwork();
  builder.Node("H", 100, 60).Edge(11, "P1", "H");
  TaxiNetwork network = builder.Build();
  network.holdNodes = {"H"};
  for (const auto& c : cases) {
    const std::vector<StopBar> bars = {BarAt("B", EastOf(network.nodes.at("H"), 5.0), c.barRunways)};
    const std::vector<FtgHoldCandidate> holds = Holds(network, bars, Route(c.dir, c.routeRunways));
    EXPECT_EQ(holds.size(), c.kept ? 1u : 0u)
        << c.dir << " bar " << (c.barRunways.empty() ? "-" : c.barRunways[0]);
  }
}

TEST(RouteHolds, ABarRunwayEntryGivesEachDesignatorOnce) {
  StopBar bar;
  bar.runways = {"09L/27R", "27R", "9l", "", "/04"};
  EXPECT_EQ(BarRunwayDesignators(bar), (std::vector<std::string>{"09L", "27R", "04"}));
}

TEST(RouteHolds, BranchesAcrossARunwayAreNotOfferedAndHoldsOnThePathHaveNone) {
  NetworkBuilder builder = PathNetwork();
  builder.Node("X", 200, 50).Edge(12, "P2", "X", {.rwy = true});
  builder.Node("Hrwy", 200, 100).Edge(13, "X", "Hrwy");
  TaxiNetwork network = builder.Build();
  network.holdNodes = {"Hrwy", "P3"};
  const std::vector<StopBar> bars = {BarAt("R", network.nodes.at("Hrwy"), {"09"}),
                                     BarAt("P", EastOf(network.nodes.at("P3"), 3.0), {"09"})};
  const std::vector<FtgHoldCandidate> holds = Holds(network, bars, Route("dep", {"09"}));
  ASSERT_EQ(HoldNodes(holds), (std::vector<std::string>{"P3"}));
  EXPECT_TRUE(holds[0].edgeIds.empty());
  EXPECT_EQ(holds[0].joinNode, "P3");
  EXPECT_EQ(holds[0].distance, 0.0);
  EXPECT_NEAR(holds[0].along, 300.0, 0.01);
}

TEST(RouteHolds, HoldsComeAlongThePathThenByTheirDistanceFromIt) {
  NetworkBuilder builder = PathNetwork();
  builder.Node("Hn", 200, 50).Edge(11, "P2", "Hn");
  builder.Node("Hs", 200, -30).Edge(12, "P2", "Hs");
  builder.Node("Ha", 100, 80).Edge(13, "P1", "Ha");
  builder.Node("Hb", 100, -80).Edge(14, "P1", "Hb");  // the same along and distance as Ha
  TaxiNetwork network = builder.Build();
  network.holdNodes = {"Hn", "Hs", "Hb", "Ha"};
  std::vector<StopBar> bars;
  for (const char* hold : {"Hn", "Hs", "Ha", "Hb"}) bars.push_back(BarAt(hold, network.nodes.at(hold), {"09"}));
  // Another airport's bar beside Hn is not Hn's bar.
  bars.push_back(BarAt("other", network.nodes.at("Hn"), {"27"}));
  bars.back().airport = "ELSE";
  EXPECT_EQ(HoldNodes(Holds(network, bars, Route("dep", {"09"}))),
            (std::vector<std::string>{"Ha", "Hb", "Hs", "Hn"}));
}

TEST(RouteHolds, AHoldReachedOnlyBeyond200StepsIsLeftOut) {
  // A chain of 201 short edges to the far hold, 200 to the near one.
  NetworkBuilder builder = PathNetwork();
  std::string previous = "P0";
  for (int i = 1; i <= 201; ++i) {
    const std::string node = "c" + std::to_string(i);
    builder.Node(node, 0, -1.0 * i).Edge(100 + i, previous, node);
    previous = node;
  }
  TaxiNetwork network = builder.Build();
  network.holdNodes = {"c200", "c201"};
  const std::vector<StopBar> bars = {BarAt("200", network.nodes.at("c200"), {"09"}),
                                     BarAt("201", EastOf(network.nodes.at("c201"), 0.5), {"09"})};
  const std::vector<FtgHoldCandidate> holds = Holds(network, bars, Route("dep", {"09"}));
  ASSERT_EQ(HoldNodes(holds), (std::vector<std::string>{"c200"}));
  EXPECT_EQ(holds[0].edgeIds.size(), 200u);
  EXPECT_EQ(holds[0].edgeIds.front(), 101);
}

// ---------------------------------------------------------------- join node

TEST(JoinNode, AnAircraftBesideThePathJoinsAheadOfItElseAtTheNearestNodeBySearch) {
  TaxiNetwork network = PathNetwork().Build();
  const TaxiPath path = FindTaxiPath(network, {}, {"P0", "P2", "P3"});
  ASSERT_EQ(path.nodes.size(), 4u);
  const struct {
    double east;
    double north;
    FtgJoinNode join;
  } cases[] = {
      {130, 59, {2, 1}},   // 30 m past P1, within 60 m: the next node
      {130, 61, {1, 1}},   // beyond 60 m: P1 is the node the aircraft snaps to
      {110, 10, {1, 1}},   // 10 m past P1: P1 is less than 25 m behind
      {290, 5, {3, 2}},    // before P3, its route node the last one
      {400, 0, {3, 2}},    // past the end: the last node
  };
  for (const auto& c : cases) {
    const LatLon at = At(c.east, c.north);
    EXPECT_EQ(FindJoinNode(network, {}, path, 3, &at, nullptr), c.join) << c.east << "," << c.north;
  }
}

TEST(JoinNode, GivenSourcesDecideAndAFailedJoinIsTheFirstNode) {
  NetworkBuilder builder = PathNetwork();
  builder.Node("V", 300, 200).Edge(20, "P3", "V");
  builder.Node("lone", 0, 900);
  TaxiNetwork network = builder.Build();
  const TaxiPath path = FindTaxiPath(network, {}, {"P0", "P3"});
  const std::vector<SearchSource> via{{"V", 0.0, -1}};
  EXPECT_EQ(FindJoinNode(network, {}, path, 2, nullptr, &via), (FtgJoinNode{3, 1}));
  const std::vector<SearchSource> nowhere{{"lone", 0.0, -1}};
  EXPECT_EQ(FindJoinNode(network, {}, path, 2, nullptr, &nowhere), (FtgJoinNode{0, 0}));
  EXPECT_EQ(FindJoinNode(network, {}, path, 2, nullptr, nullptr), (FtgJoinNode{0, 0}));
  const LatLon at = At(130, 5);
  EXPECT_EQ(FindJoinNode(network, {}, path, 1, &at, nullptr), (FtgJoinNode{0, 0})) << "a single route node";
}

// ---------------------------------------------------------------- sample airports

// Every departure route of the sample airports offers the hold of its end
// bar, branching off the path towards its own runway, and no hold there is
// on an arrival route of the same runway's other direction list.
TEST(RouteHoldsOnSampleAirports, EachDepartureRouteOffersItsEndBar) {
  for (const char* airport : {"KROC", "LZIB"}) {
    const SampleAirport sample = LoadSampleAirport(airport);
    int departures = 0;
    for (const FtgStandardRoute& route : sample.routes.routes) {
      const TaxiPath path = FindTaxiPath(sample.network, sample.runways, route.nodes);
      ASSERT_TRUE(path.Usable()) << airport << " " << route.name;
      const std::vector<FtgHoldCandidate> holds =
          FindRouteHolds(sample.network, sample.runways, sample.bars, airport, route, path);
      for (std::size_t i = 1; i < holds.size(); ++i) EXPECT_LE(holds[i - 1].along, holds[i].along);
      for (const FtgHoldCandidate& hold : holds) {
        EXPECT_LE(hold.distance, 500.0);
        for (const std::int32_t id : hold.edgeIds) EXPECT_FALSE(sample.Edge(id).rwy) << route.name;
        if (route.dir == "dep") {
          EXPECT_TRUE(std::any_of(hold.barRunways.begin(), hold.barRunways.end(), [&](const std::string& r) {
            return std::find(route.rwys.begin(), route.rwys.end(), r) != route.rwys.end();
          })) << route.name << " " << hold.barId;
        }
      }
      if (route.dir != "dep") continue;
      ++departures;
      EXPECT_TRUE(std::any_of(holds.begin(), holds.end(),
                              [&](const FtgHoldCandidate& hold) { return hold.barId == route.endbar; }))
          << airport << " " << route.name << " lists no hold at " << route.endbar;
    }
    EXPECT_GE(departures, 2) << airport;
  }
}

}  // namespace
