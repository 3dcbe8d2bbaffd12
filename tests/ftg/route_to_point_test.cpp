// Routes drawn freely: "Route to..." a clicked node and "Route node by node",
// on KROC and LZIB from their stands and on a small airport for the rules:
// the notes when no route can be made, legs that would cross a runway, the
// log lines, the deferred rebuild, and the shared checks every build makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder_fixture.h"
#include "ftg/builder/route_to_point.h"
#include "ftg/builder/std_route_builder.h"

namespace {

using namespace ftgtest;
using Edges = std::vector<std::int32_t>;

constexpr const char* kDrawnFlight = "AFR55";

class RouteToPointOnSampleAirports : public RouteBuilderTest {
 protected:
  RouteToPointOnSampleAirports() : kroc_(LoadSampleAirport("KROC")), lzib_(LoadSampleAirport("LZIB")) {
    Install(kroc_);
    Install(lzib_);
  }
  SampleAirport kroc_;
  SampleAirport lzib_;
};

TEST_F(RouteToPointOnSampleAirports, TheRouteToAClickedNodeEndsThere) {
  const struct {
    const SampleAirport& airport;
    const char* gate;
    const char* node;
  } cases[] = {
      {kroc_, "GA_Tml_Gate", "1590"},
      {kroc_, "T_Hgr1_Stt", "1494"},
      {lzib_, "Stand 5", "6444"},
      {lzib_, "GA Ramp 41", "6457"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.airport.icao + " " + c.gate + " -> " + c.node);
    host_.targets.clear();
    const SampleAirport::Gate gate = c.airport.GateNamed(c.gate);
    AddTraffic(kDrawnFlight, gate.position, static_cast<int>(gate.heading), c.airport.icao, "EGLL");
    PreviewRouteToPoint(screen_, c.airport.icao, kDrawnFlight, c.node);
    ASSERT_FALSE(joinCandidates.empty()) << Note(c.airport.icao, kDrawnFlight);
    EXPECT_LE(joinCandidates.size(), 4u);
    EXPECT_EQ(ftgPreviewEdges.order, joinCandidates[0].edges);
    EXPECT_EQ(WalkRoute(c.airport.network, ftgPreviewEdges.order, joinCandidates[0].startNode), c.node);
    EXPECT_TRUE(ftgPreviewShown);
    EXPECT_EQ(ftgPreviewPubRev, c.airport.network.pubRev);
    EXPECT_EQ(ftgPreviewRunwayRevision, 7u);
    EXPECT_EQ(ftgJoinCallsign, kDrawnFlight);
    EXPECT_EQ(ftgJoinIcao, c.airport.icao);
    EXPECT_EQ(ftgJoinPubRev, c.airport.network.pubRev);
    EXPECT_EQ(joinPicked, 0);
    EXPECT_EQ(Note(c.airport.icao, kDrawnFlight), joinCandidates[0].message);
  }
}

TEST_F(RouteToPointOnSampleAirports, NodeByNodeEachClickExtendsTheRoute) {
  const SampleAirport::Gate gate = kroc_.GateNamed("GA_Tml_Gate");
  AddTraffic(kDrawnFlight, gate.position, static_cast<int>(gate.heading), "KROC", "KJFK");
  ftgStepMode = true;
  std::vector<std::int32_t> before;
  std::string start;
  for (const char* node : {"1668", "1590", "1325"}) {
    ftgStepNodes.push_back(node);
    RebuildStepRoute(screen_, "KROC", kDrawnFlight);
    const std::vector<std::int32_t>& route = ftgPreviewEdges.order;
    ASSERT_FALSE(route.empty()) << node;
    EXPECT_TRUE(std::equal(before.begin(), before.end(), route.begin())) << node << ": the route so far stays";
    EXPECT_GT(route.size(), before.size()) << node;
    const auto end = WalkRouteFromEitherEnd(kroc_.network, route, &start);
    ASSERT_TRUE(end) << node;
    EXPECT_EQ(*end, node);
    before = route;
  }
  // The route leaves from the edge under the aircraft.
  EXPECT_EQ(before.front(), NearestNetworkEdge(kroc_.network, kroc_.runways, gate.position));

  // Taking out the middle node rebuilds the route without it.
  ftgStepNodes.erase(ftgStepNodes.begin() + 1);
  RebuildStepRoute(screen_, "KROC", kDrawnFlight);
  EXPECT_EQ(WalkRouteFromEitherEnd(kroc_.network, ftgPreviewEdges.order), "1325");
}

// A clicked node at the end of a dead-end spur, 1655 off 1590, and the next
// one back past 1590: the spur out and back is cut, the route stays one
// chain to 1325 without taking edge 118 at all, and the note names the
// node left out, after any remark of the legs.
TEST_F(RouteToPointOnSampleAirports, ANodeThatTurnsTheRouteBackLeavesItsSpurOutOfTheChain) {
  const SampleAirport::Gate gate = kroc_.GateNamed("GA_Tml_Gate");
  AddTraffic(kDrawnFlight, gate.position, static_cast<int>(gate.heading), "KROC", "KJFK");
  ftgStepMode = true;
  ftgStepNodes = {"1668", "1655", "1325"};
  RebuildStepRoute(screen_, "KROC", kDrawnFlight);
  const std::vector<std::int32_t>& route = ftgPreviewEdges.order;
  std::string start;
  EXPECT_EQ(WalkRouteFromEitherEnd(kroc_.network, route, &start), "1325") << "one chain";
  EXPECT_EQ(std::count(route.begin(), route.end(), 118), 0) << "the spur to 1655";
  EXPECT_EQ(Note("KROC", kDrawnFlight), "Node 2 is left out of the route");

  // The spur's node taken out again: the same route, and no note.
  const std::vector<std::int32_t> cut = route;
  ftgStepNodes = {"1668", "1325"};
  RebuildStepRoute(screen_, "KROC", kDrawnFlight);
  EXPECT_EQ(ftgPreviewEdges.order, cut);
  EXPECT_TRUE(Note("KROC", kDrawnFlight).empty());

  // A last node out on the runway: that leg's remark stands, and the node
  // the cut took out is still named after it.
  ftgStepNodes = {"1668", "1655", "1325", "1294"};
  RebuildStepRoute(screen_, "KROC", kDrawnFlight);
  EXPECT_EQ(Note("KROC", kDrawnFlight),
            "No runway-free route - greens stop at the runway hold. Node 2 is left out of the route");
}

// ---------------------------------------------------------------- a small airport

// P0-P1-P2 east along A, 100 m each; a runway strip along y = 150 that the
// edge P2-R-Q crosses (B); the stand G 60 m south of P0 (C).
class RouteToPointRules : public RouteBuilderTest {
 protected:
  RouteToPointRules() {
    NetworkBuilder builder;
    builder.Node("P0", 0, 0).Node("P1", 100, 0).Node("P2", 200, 0).Node("G", 0, -60);
    builder.Edge(1, "P0", "P1", {.name = "A"}).Edge(2, "P1", "P2", {.name = "A"});
    builder.Edge(3, "G", "P0", {.name = "C"});
    builder.Node("R", 200, 150).Node("Q", 200, 300).Node("far", 5000, 5000);
    builder.Edge(4, "P2", "R", {.name = "B"}).Edge(5, "R", "Q", {.name = "B"});
    airport_.icao = "TEST";
    airport_.network = builder.Build();
    airport_.runways = {Runway(-1000, 150, 1000, 150)};
    airport_.routes.pubRev = airport_.network.pubRev;
    Install(airport_);
    AddTraffic(kDrawnFlight, At(0, -50), 0, "TEST", "EGLL");
  }
  SampleAirport airport_;
};

TEST_F(RouteToPointRules, ARouteThatCannotBeMadeSaysWhyAndKeepsTheFormerPreview) {
  PreviewRouteToPoint(screen_, "TEST", kDrawnFlight, "P2");
  const Edges former = ftgPreviewEdges.order;
  ASSERT_EQ(former, (Edges{3, 1, 2}));

  PreviewRouteToPoint(screen_, "TEST", kDrawnFlight, "far");  // no edge leads there
  EXPECT_EQ(Note("TEST", kDrawnFlight), "No route found");
  EXPECT_EQ(ftgPreviewEdges.order, former);

  PreviewRouteToPoint(screen_, "TEST", kDrawnFlight, "Q");  // across the runway
  EXPECT_EQ(Note("TEST", kDrawnFlight), "No runway-free route - greens stop at the runway hold");
  EXPECT_EQ(ftgPreviewEdges.order, (Edges{3, 1, 2}));

  AddTraffic("NOPOS1", At(0, -50), 0, "TEST", "EGLL");
  host_.targets.back().hasPosition = false;
  AddTraffic("FAR1", At(0, -2000), 0, "TEST", "EGLL");
  const struct {
    const char* callsign;
    const char* note;
  } refusals[] = {
      {"GONE1", "GONE1 is not on radar"},
      {"NOPOS1", "NOPOS1 is not on radar"},
      {"FAR1", "FAR1 is not on the taxi network"},
  };
  for (const auto& r : refusals) {
    PreviewRouteToPoint(screen_, "TEST", r.callsign, "P2");
    EXPECT_EQ(Note("TEST", r.callsign), r.note);
    EXPECT_EQ(ftgPreviewEdges.order, former);
  }

  screen_.taxiNetworkCopy["TEST"].available = false;
  PreviewRouteToPoint(screen_, "TEST", kDrawnFlight, "P2");
  EXPECT_EQ(Note("TEST", kDrawnFlight), "No published taxi network for TEST - publish one in the web editor first");
  screen_.taxiNetworkCopy.erase("TEST");
  PreviewRouteToPoint(screen_, "TEST", kDrawnFlight, "P2");
  EXPECT_EQ(Note("TEST", kDrawnFlight), "Network still downloading - try again");
  EXPECT_EQ(ftgPreviewEdges.order, former);

  // Without runway data the preview goes: it would be sent under none.
  SetRunwayRevision("TEST", 0);
  PreviewRouteToPoint(screen_, "TEST", kDrawnFlight, "P2");
  EXPECT_EQ(Note("TEST", kDrawnFlight), "Claim this airport before drawing a route");
  EXPECT_TRUE(ftgAircraftMenuOpen);
  EXPECT_TRUE(ftgPreviewEdges.order.empty());
}

TEST_F(RouteToPointRules, ANodeByNodeLegAcrossARunwayIsLeftOutAndTold) {
  ProductLogScope log;
  ftgStepMode = true;
  ftgStepNodes = {"P1"};
  RebuildStepRoute(screen_, "TEST", kDrawnFlight);
  EXPECT_EQ(ftgPreviewEdges.order, (Edges{3, 1}));
  EXPECT_TRUE(Note("TEST", kDrawnFlight).empty());

  // From P2 the first edge already lies on the runway: that leg adds nothing.
  ftgStepNodes = {"P1", "P2", "R", "Q"};
  RebuildStepRoute(screen_, "TEST", kDrawnFlight);
  EXPECT_EQ(ftgPreviewEdges.order, (Edges{3, 1, 2}));
  EXPECT_EQ(Note("TEST", kDrawnFlight), "Route would start across a runway - not lit");

  const std::vector<std::string> lines = log.Lines("ftg route step ");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "ftg route step AFR55 @ TEST: 2 edges, 0 sweeps, start G");
  EXPECT_EQ(lines[1], "ftg route step AFR55 @ TEST: 3 edges, 0 sweeps, start G");
}

TEST_F(RouteToPointRules, TheStepRouteFollowsTheAircraftAndRebuildsWhenAsked) {
  ProductLogScope log;
  ftgStepMode = true;
  ftgPreviewIcao = "TEST";
  ftgPreviewCallsign = kDrawnFlight;

  // No nodes yet: an empty preview, and the log says the route starts nowhere.
  ftgStepRebuild = true;
  RunDeferredStepRebuild(screen_);
  EXPECT_FALSE(ftgStepRebuild);
  EXPECT_TRUE(ftgPreviewEdges.order.empty());

  ftgStepNodes = {"P2"};
  ftgStepRebuild = true;
  RunDeferredStepRebuild(screen_);
  EXPECT_EQ(ftgPreviewEdges.order, (Edges{3, 1, 2}));

  // The aircraft taxied on to P1's edge: the next rebuild starts there.
  MoveTraffic(kDrawnFlight, At(150, 5));
  ftgStepRebuild = true;
  RunDeferredStepRebuild(screen_);
  EXPECT_EQ(ftgPreviewEdges.order, (Edges{2}));
  RunDeferredStepRebuild(screen_);  // not asked again: nothing happens
  EXPECT_EQ(log.Lines("ftg route step ").size(), 2u);

  // A node no leg reaches adds nothing; the log's start is "(none)" while
  // no leg made an edge.
  MoveTraffic(kDrawnFlight, At(0, -50));
  ftgStepNodes = {"far"};
  RebuildStepRoute(screen_, "TEST", kDrawnFlight);
  EXPECT_TRUE(ftgPreviewEdges.order.empty());
  EXPECT_EQ(log.Lines("ftg route step ").back(), "ftg route step AFR55 @ TEST: 0 edges, 0 sweeps, start (none)");
}

TEST_F(RouteToPointRules, TheRouteToPreviewIsLogged) {
  ProductLogScope log;
  PreviewRouteToPoint(screen_, "TEST", kDrawnFlight, "Q");
  EXPECT_EQ(log.Lines("ftg route preview "),
            (std::vector<std::string>{"ftg route preview AFR55 @ TEST: 3 edges, 0 sweeps [No runway-free route - "
                                      "greens stop at the runway hold]"}));
}

// ---------------------------------------------------------------- shared operations

TEST_F(RouteToPointRules, RunwayDataReadinessIsToldAsTheFlightsNote) {
  std::uint64_t revision = 0;
  EXPECT_TRUE(CheckRunwayDataReady("TEST", revision, kDrawnFlight));
  EXPECT_EQ(revision, 7u);
  EXPECT_FALSE(ftgAircraftMenuOpen);
  EXPECT_TRUE(ftgNotes.empty());

  SetRunwayRevision("TEST", 0);
  ftgPanelCallsign = "PANEL1";
  EXPECT_FALSE(CheckRunwayDataReady("TEST", revision, ""));
  EXPECT_EQ(Note("TEST", "PANEL1"), "Claim this airport before drawing a route");
  EXPECT_TRUE(ftgAircraftMenuOpen);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    claimList.push_back(ClaimEntry{"TEST", "09/27", "thl", "ME"});
  }
  EXPECT_FALSE(CheckRunwayDataReady("TEST", revision, kDrawnFlight));
  EXPECT_EQ(Note("TEST", kDrawnFlight), "Runway data unavailable - waiting for download");
}

TEST_F(RouteToPointRules, TheFlightsDirectionAndRunwayComeFromItsFlightPlan) {
  const struct {
    const char* origin;
    const char* destination;
    const char* departure;
    const char* arrival;
    const char* direction;
    const char* runway;
  } cases[] = {
      {"TEST", "EGLL", "9", "27", "dep", "09"},
      {" TEST ", "EGLL", "", "27", "dep", ""},
      {"EGLL", "TEST", "9", "27r", "arr", "27R"},
      {"TEST", "TEST", "09", "27", "dep", "09"},
      {"EGLL", "LFPG", "09", "27", "", ""},
      {"test", "EGLL", "09", "27", "", ""},
  };
  for (const auto& c : cases) {
    host_.targets.clear();
    AddTraffic("FP1", At(0, 0), 0, c.origin, c.destination, c.departure, c.arrival);
    std::string direction = "x";
    std::string runway = "x";
    FlightDirectionAndRunway("FP1", "TEST", direction, runway);
    EXPECT_EQ(direction, c.direction) << c.origin << " " << c.destination;
    EXPECT_EQ(runway, c.runway) << c.origin << " " << c.destination;
  }
  host_.targets.back().hasFlightPlan = false;
  std::string direction = "x";
  std::string runway = "x";
  FlightDirectionAndRunway("FP1", "TEST", direction, runway);
  EXPECT_EQ(direction, "");
  EXPECT_EQ(runway, "");
}

TEST_F(RouteToPointRules, ARouteIsDescribedByItsTaxiwaysAsTheyCome) {
  NetworkBuilder builder;
  const std::vector<std::string> names = {"A", "A", "B", "C", "D", "", "A"};
  builder.Node("n0", 0, 0);
  for (std::size_t i = 0; i < names.size(); ++i) {
    builder.Node("n" + std::to_string(i + 1), 10.0 * (i + 1), 0)
        .Edge(static_cast<std::int32_t>(i + 1), "n" + std::to_string(i), "n" + std::to_string(i + 1),
              {.name = names[i]});
  }
  const TaxiNetwork network = builder.Build();
  EXPECT_EQ(DescribeRoute(network, {1, 2, 3, 4, 5}, 3), "A - B - C");
  EXPECT_EQ(DescribeRoute(network, {6}, 3), "direct");
  EXPECT_EQ(DescribeRoute(network, {}, 3), "direct");
  EXPECT_EQ(DescribeRoute(network, {1, 3, 6, 7}, 5), "A - B - A") << "a taxiway left and taken again";
  EXPECT_EQ(DescribeRoute(network, {99, 3}, 3), "B");
}

}  // namespace
