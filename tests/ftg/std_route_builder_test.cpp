// Standard routes for a flight: the list, the selection and the composition
// of join, route and hold on KROC and LZIB, and the rules of the composition
// on a small airport: the cut at the hold, an aircraft at or on the way to
// its hold, the greens-end cap, the reach warning, the hold choices, and a
// build that outlived its network or runway data.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder_fixture.h"
#include "ftg/builder/join_builder.h"
#include "ftg/builder/std_route_builder.h"
#include "ftg/network/network_snapping.h"
#include "small_airport.h"

namespace {

using namespace ftgtest;
using Edges = std::vector<std::int32_t>;

constexpr const char* kFlight = "DAL123";

// ---------------------------------------------------------------- KROC and LZIB

class StdRoutesOnSampleAirports : public RouteBuilderTest {
 protected:
  StdRoutesOnSampleAirports() : kroc_(LoadSampleAirport("KROC")), lzib_(LoadSampleAirport("LZIB")) {
    Install(kroc_);
    Install(lzib_);
  }

  // Selects the route for the flight, takes its first join candidate and
  // checks the preview: one chain from the edge under the aircraft to the
  // hold of the route's end bar.
  void SelectAndWalk(const SampleAirport& airport, const LatLon& at, const std::string& routeName) {
    const FtgStandardRoute& route = airport.Route(routeName);
    SelectStdRoute(screen_, airport.icao, kFlight, route.id);
    ASSERT_TRUE(ftgRouteBuild.Building()) << Note(airport.icao, kFlight);
    EXPECT_EQ(ftgRouteBuild.routeName, route.name);
    EXPECT_TRUE(ftgRouteBuildMode);
    EXPECT_TRUE(ftgPreviewShown);
    EXPECT_EQ(ftgPreviewCallsign, kFlight);
    const FtgHoldCandidate* hold = ftgRouteBuild.ChosenHold();
    ASSERT_NE(hold, nullptr) << routeName << ": the route's end bar starts chosen";
    EXPECT_EQ(hold->barId, route.endbar);
    EXPECT_TRUE(ftgRouteBuild.endChosen);
    EXPECT_EQ(ftgRouteBuild.endLabel, "HOLD " + hold->barLabel);

    ASSERT_FALSE(joinCandidates.empty()) << routeName;
    if (!JoinCandidatePicked()) {
      joinPicked = 0;  // as the controller's pick does
      ComposeStdRoutePreview(screen_);
    }
    const std::vector<std::int32_t>& preview = ftgPreviewEdges.order;
    ASSERT_FALSE(preview.empty());
    std::string broken;
    const auto end = WalkRoute(airport.network, preview, joinCandidates[joinPicked].startNode, &broken);
    ASSERT_TRUE(end) << routeName << ": " << broken;
    EXPECT_EQ(*end, hold->holdNode) << routeName << ": the greens end at the hold";
    const std::int32_t under = NearestNetworkEdge(airport.network, airport.runways, at);
    ASSERT_GE(under, 0);
    EXPECT_EQ(preview.front(), under) << routeName << ": the chain begins under the aircraft";
    EXPECT_EQ(ftgPreviewEdges.ids, std::set<std::int32_t>(preview.begin(), preview.end()));
    EXPECT_EQ(ftgPreviewPubRev, airport.network.pubRev);
    EXPECT_EQ(ftgPreviewRunwayRevision, 7u);
    EXPECT_TRUE(Note(airport.icao, kFlight).empty()) << Note(airport.icao, kFlight);
  }

  SampleAirport kroc_;
  SampleAirport lzib_;
};

TEST_F(StdRoutesOnSampleAirports, ADepartureSeesTheRoutesOfItsRunwayNumberedInSetOrder) {
  const SampleAirport::Gate gate = kroc_.GateNamed("GA_Tml_Gate");
  AddTraffic(kFlight, gate.position, static_cast<int>(gate.heading), "KROC", "KJFK", "22");
  // A route for any flight whose nodes have no path keeps its number and
  // colour; an arrival route and another runway's are not listed.
  FtgStandardRoute nowhere;
  nowhere.id = 41;
  nowhere.name = "ANY nowhere";
  nowhere.nodes = {"1668", "no-such-node"};
  FtgStandardRoute second = kroc_.Route("DEP 22 A-22");
  second.id = 42;
  second.name = "DEP 22 again";
  auto& routes = screen_.stdRouteSetCopy["KROC"].routes;
  routes.insert(routes.begin() + 1, {nowhere, second});

  ListStdRoutesForFlight(screen_, "KROC", kFlight);
  ASSERT_EQ(stdRouteList.size(), 2u);
  EXPECT_EQ(stdRouteList[0].routeId, kroc_.Route("DEP 22 A-22").id);
  EXPECT_EQ(stdRouteList[0].ordinal, 1);
  EXPECT_EQ(stdRouteList[0].colour, RGB(120, 215, 155));
  EXPECT_EQ(stdRouteList[1].routeId, 42);
  EXPECT_EQ(stdRouteList[1].ordinal, 3);
  EXPECT_EQ(stdRouteList[1].colour, RGB(226, 120, 220));
  EXPECT_GE(stdRouteList[0].points.size(), 2u);
  EXPECT_EQ(stdRouteList[0].icao, "KROC");

  // Selecting a route closes and empties the list.
  ftgStdListOpen = true;
  SelectStdRoute(screen_, "KROC", kFlight, 42);
  EXPECT_TRUE(stdRouteList.empty());
  EXPECT_FALSE(ftgStdListOpen);
  EXPECT_EQ(ftgRouteBuild.routeId, 42);
}

TEST_F(StdRoutesOnSampleAirports, ADepartureAtAStandGetsJoinRouteAndHoldInOneChain) {
  const struct {
    const char* airport;
    const char* gate;
    const char* runway;
    const char* route;
  } cases[] = {
      {"KROC", "GA_Tml_Gate", "22", "DEP 22 A-22"},
      {"KROC", "GA_Tml_Gate", "28", "DEP 28 B"},
      {"KROC", "T_Hgr1_Stt", "07", "DEP 07 F-07"},
      {"KROC", "T_Hgr1_Stt", "25", "DEP 25 F1"},
      {"LZIB", "Stand 5", "04", "DEP 04 D-04"},
      {"LZIB", "Stand 2", "13", "DEP 13 F-13"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.airport) + " " + c.gate + " " + c.route);
    const SampleAirport& airport = std::string(c.airport) == "KROC" ? kroc_ : lzib_;
    const SampleAirport::Gate gate = airport.GateNamed(c.gate);
    host_.targets.clear();
    AddTraffic(kFlight, gate.position, static_cast<int>(gate.heading), c.airport, "EGLL", c.runway);
    ListStdRoutesForFlight(screen_, c.airport, kFlight);
    ASSERT_FALSE(stdRouteList.empty());
    EXPECT_EQ(stdRouteList[0].name, c.route);
    SelectAndWalk(airport, gate.position, c.route);
  }
}

// A via on the dead-end spur 1655 off 1590, a node of DEP 22 A-22: the way
// in goes out to it and must come back, and the join follows the via to
// 1590. The spur is cut, not left as a gap: the preview is one chain from
// the aircraft to the hold, without edge 118, and the note names the via.
TEST_F(StdRoutesOnSampleAirports, AViaThatTurnsTheWayInBackLeavesItsSpurOutOfTheChain) {
  const SampleAirport::Gate gate = kroc_.GateNamed("GA_Tml_Gate");
  AddTraffic(kFlight, gate.position, static_cast<int>(gate.heading), "KROC", "KJFK", "22");
  SelectStdRoute(screen_, "KROC", kFlight, kroc_.Route("DEP 22 A-22").id);
  ASSERT_TRUE(ftgRouteBuild.Building()) << Note("KROC", kFlight);
  ftgPreviewIcao = "KROC";
  ftgPreviewCallsign = kFlight;
  ClickFtgNetworkNode(screen_, "KROC", "1655", false);
  ASSERT_EQ(ftgRouteBuild.routeVias, (std::vector<std::string>{"1655"}));
  ASSERT_EQ(joinCandidates.size(), 1u);
  EXPECT_TRUE(joinCandidates[0].message.empty()) << "the preview's note tells it, once";
  EXPECT_EQ(joinCandidates[0].cutOut, (std::vector<std::string>{"1655"}));

  const std::vector<std::int32_t>& preview = ftgPreviewEdges.order;
  std::string broken;
  const auto end = WalkRoute(kroc_.network, preview, joinCandidates[0].startNode, &broken);
  ASSERT_TRUE(end) << broken;
  EXPECT_EQ(*end, ftgRouteBuild.ChosenHold()->holdNode);
  EXPECT_EQ(std::count(preview.begin(), preview.end(), 118), 0);
  EXPECT_EQ(Note("KROC", kFlight), "Via 1 is left out of the route");
}

TEST_F(StdRoutesOnSampleAirports, SelectionAndCompositionAreLogged) {
  ProductLogScope log;
  const SampleAirport::Gate gate = kroc_.GateNamed("GA_Tml_Gate");
  AddTraffic(kFlight, gate.position, static_cast<int>(gate.heading), "KROC", "KJFK", "22");
  SelectStdRoute(screen_, "KROC", kFlight, kroc_.Route("DEP 22 A-22").id);
  const std::vector<std::string> selected = log.Lines("ftg std DEP 22 A-22 @ KROC: holds ");
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_NE(selected[0].find(" ahead of the join (route rwys 22, hold nodes 29, bars "), std::string::npos)
      << selected[0];
  const std::vector<std::string> composed = log.Lines("ftg std DEP 22 A-22 for DAL123 @ KROC: join ");
  ASSERT_EQ(composed.size(), 1u);
  EXPECT_NE(composed[0].find(", -, end HOLD A-22, "), std::string::npos) << "nothing picked yet: " << composed[0];
}

TEST_F(StdRoutesOnSampleAirports, ARepublishedNetworkDropsTheBuildWithItsCandidatesAndPreview) {
  const SampleAirport::Gate gate = kroc_.GateNamed("GA_Tml_Gate");
  AddTraffic(kFlight, gate.position, static_cast<int>(gate.heading), "KROC", "KJFK", "22");
  SelectStdRoute(screen_, "KROC", kFlight, kroc_.Route("DEP 22 A-22").id);
  ASSERT_FALSE(ftgPreviewEdges.order.empty());
  ASSERT_FALSE(joinCandidates.empty());
  const std::string hold = ftgRouteBuild.holds.at(0).holdNode;

  screen_.taxiNetworkCopy["KROC"].pubRev = "p-republished";
  ClickFtgNetworkNode(screen_, "KROC", hold, false);
  EXPECT_EQ(Notice(), "FTG: the taxi network changed - pick the standard route again");
  EXPECT_FALSE(ftgRouteBuild.Building());
  EXPECT_TRUE(joinCandidates.empty());
  EXPECT_TRUE(ftgPreviewEdges.order.empty());
  EXPECT_TRUE(ftgPreviewEdges.ids.empty());
  EXPECT_FALSE(ftgPreviewShown);
  EXPECT_FALSE(ftgRouteBuildMode);
}

TEST_F(StdRoutesOnSampleAirports, NewRunwayDataEmptiesThePreviewAndKeepsTheRoute) {
  const SampleAirport::Gate gate = kroc_.GateNamed("GA_Tml_Gate");
  AddTraffic(kFlight, gate.position, static_cast<int>(gate.heading), "KROC", "KJFK", "22");
  SelectStdRoute(screen_, "KROC", kFlight, kroc_.Route("DEP 22 A-22").id);
  ASSERT_FALSE(ftgPreviewEdges.order.empty());

  SetRunwayRevision("KROC", 8);
  joinPicked = 0;
  ComposeStdRoutePreview(screen_);
  EXPECT_EQ(Note("KROC", kFlight), "Runway data changed - edit the route to rebuild it");
  EXPECT_TRUE(ftgAircraftMenuOpen);
  EXPECT_TRUE(ftgPreviewEdges.order.empty());
  EXPECT_TRUE(joinCandidates.empty());
  EXPECT_TRUE(ftgRouteBuild.Building()) << "the route stays selected";

  // The join cannot be suggested again under the new data either.
  SuggestJoinRoutes(screen_, NetworkOf("KROC"));
  EXPECT_TRUE(joinCandidates.empty());
}

TEST_F(StdRoutesOnSampleAirports, SelectionFailuresLeaveNoRouteAndSayWhy) {
  const SampleAirport::Gate gate = kroc_.GateNamed("GA_Tml_Gate");
  AddTraffic(kFlight, gate.position, static_cast<int>(gate.heading), "KROC", "KJFK", "22");
  const std::int32_t id = kroc_.Route("DEP 22 A-22").id;
  const auto Select = [&](const char* callsign = kFlight) {
    ftgNotes.clear();
    SelectStdRoute(screen_, "KROC", callsign, id);
    EXPECT_FALSE(ftgRouteBuild.Building());
    return Note("KROC", callsign);
  };

  EXPECT_EQ(Select("NOSUCH1"), "NOSUCH1 is not on radar");

  screen_.stdRouteSetCopy["KROC"].pubRev = "p-older";
  EXPECT_EQ(Select(), "Standard routes not loaded for this network yet - try again");
  screen_.stdRouteSetCopy.erase("KROC");
  EXPECT_EQ(Select(), "Standard routes not loaded for this network yet - try again");
  screen_.stdRouteSetCopy["KROC"] = kroc_.routes;

  FtgStandardRoute& route = screen_.stdRouteSetCopy["KROC"].routes.front();
  const std::vector<std::string> nodes = route.nodes;
  route.nodes = {"1668", "no-such-node"};
  EXPECT_EQ(Select(), route.name + " has no taxi path on this network");
  route.nodes = nodes;

  screen_.taxiNetworkCopy.erase("KROC");
  EXPECT_EQ(Select(), "Network still downloading - try again");
  screen_.taxiNetworkCopy["KROC"] = kroc_.network;

  SetRunwayRevision("KROC", 0);
  EXPECT_EQ(Select(), "Claim this airport before drawing a route");
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    claimList.push_back(ClaimEntry{"KROC", "04/22", "bar", kFlight});
  }
  EXPECT_EQ(Select(), "Runway data unavailable - waiting for download");
  ListStdRoutesForFlight(screen_, "KROC", kFlight);
  EXPECT_TRUE(stdRouteList.empty());
}

// ---------------------------------------------------------------- a small airport

class SmallAirportBuild : public RouteBuilderTest {
 protected:
  SmallAirportBuild() : airport_(SmallAirport()) { Install(airport_); }

  FtgStandardRoute& Route() { return screen_.stdRouteSetCopy["TEST"].routes.front(); }

  // The build as SelectStdRoute lays it, for the pure steps.
  FtgRouteBuildState Lay(const LatLon& aircraft) {
    FtgRouteBuildState build = LayStdRoute(airport_.network, {}, airport_.bars, "TEST", kFlight, Route(), aircraft);
    build.runwayRevision = 7;
    ChooseHolds(build, &Route());
    return build;
  }

  SampleAirport airport_;
};

TEST_F(SmallAirportBuild, TheRouteIsCutAtTheChosenHold) {
  FtgRouteBuildState build = Lay(At(0, -100));
  ASSERT_EQ(build.JoinNode(), "P1");
  ASSERT_EQ(build.holds.size(), 2u);
  EXPECT_EQ(build.holds[0].holdNode, "H1");
  EXPECT_EQ(build.holdIndex, -1) << "a route ending at its last node starts without a hold";

  const struct {
    std::int32_t hold;
    Edges edges;
    const char* endLabel;
    std::vector<std::string> marked;
  } cases[] = {
      {-1, {2, 3}, "end of route", {"P1", "P3"}},
      {0, {2, 11}, "HOLD B1", {"P1", "H1"}},
      {1, {2, 3, 13}, "HOLD B3", {"P1", "P3", "H3"}},
  };
  for (const auto& c : cases) {
    build.holdIndex = c.hold;
    const StdRouteComposition composition =
        ComposeStdRoute(airport_.network, {}, build, Route(), {}, 0, nullptr);
    EXPECT_EQ(composition.edges, c.edges) << c.endLabel;
    EXPECT_EQ(composition.startNode, "P1");
    EXPECT_EQ(composition.endLabel, c.endLabel);
    EXPECT_EQ(composition.markedNodes, c.marked) << c.endLabel;
    EXPECT_TRUE(composition.note.empty()) << composition.note;
  }

  // A picked way in comes first. The preview marks where it parts from the
  // other candidates, when that is before the join.
  FtgJoinRoute viaB;
  viaB.edges = {24, 21};
  viaB.startNode = "G";
  FtgJoinRoute viaD;
  viaD.edges = {24, 23, 22, 2};
  viaD.startNode = "G";
  build.holdIndex = 0;
  const StdRouteComposition byB = ComposeStdRoute(airport_.network, {}, build, Route(), {viaB, viaD}, 0, nullptr);
  EXPECT_EQ(byB.edges, (Edges{24, 21, 2, 11}));
  EXPECT_EQ(byB.startNode, "G");
  EXPECT_EQ(WalkRoute(airport_.network, byB.edges, "G"), "H1");
  EXPECT_EQ(byB.markedNodes, (std::vector<std::string>{"P1", "H1"}));
  const StdRouteComposition byD = ComposeStdRoute(airport_.network, {}, build, Route(), {viaB, viaD}, 1, nullptr);
  EXPECT_EQ(byD.markedNodes, (std::vector<std::string>{"V2", "P1", "H1"}));

  // A way in that passes the hold ends there: nothing beyond it is lit.
  FtgJoinRoute fromNorth;
  fromNorth.edges = {31, 11, 2};
  fromNorth.startNode = "N1";
  const StdRouteComposition cut = ComposeStdRoute(airport_.network, {}, build, Route(), {fromNorth}, 0, nullptr);
  EXPECT_EQ(cut.edges, (Edges{31}));

  // The aircraft on A just past P1: its way in is edge 2 under it, the edge
  // the route leaves P1 by. That is no way out and back: the route starts
  // at P1 and keeps the edge.
  FtgJoinRoute underIt;
  underIt.edges = {2};
  underIt.startNode = "P2";
  const StdRouteComposition kept = ComposeStdRoute(airport_.network, {}, build, Route(), {underIt}, 0, nullptr);
  EXPECT_EQ(kept.edges, (Edges{2, 11}));
  EXPECT_EQ(kept.startNode, "P1");
  EXPECT_EQ(WalkRoute(airport_.network, kept.edges, kept.startNode), "H1");
}

// The points the controller placed that a cut took out of the route, the
// way in's or the composition's own, are all named after whatever remark
// stands, never in its place.
TEST_F(SmallAirportBuild, EveryPlacedPointACutTookOutIsNamedAfterTheRemarkThatStands) {
  // G - V1 - V2 and back to V1 - P1, as the way in through the via V2 is cut.
  FtgJoinRoute backFromV2;
  backFromV2.edges = {24, 21};
  backFromV2.startNode = "G";
  backFromV2.cutOut = {"V2"};
  FtgJoinRoute acrossARunway = backFromV2;
  acrossARunway.message = "Route would start across a runway - not lit";
  // Round by V2 and P2 to P1, to go on from there back to P2.
  FtgJoinRoute pastTheJoin;
  pastTheJoin.edges = {24, 23, 22, 2};
  pastTheJoin.startNode = "G";
  // From N1 down past the hold H1: the greens end there.
  FtgJoinRoute pastTheHold;
  pastTheHold.edges = {31, 11, 2};
  pastTheHold.startNode = "N1";

  const struct {
    const char* what;
    std::vector<std::string> vias;
    bool joinPinned;
    FtgJoinRoute way;
    const char* routeRemark;
    Edges edges;
    const char* note;
    std::int32_t kind;
  } cases[] = {
      {"a via the way in's cut took out", {"V2"}, false, backFromV2, "", {24, 21, 2, 11},
       "Via 1 is left out of the route", 0},
      {"the route's own remark first", {"V2"}, false, backFromV2,
       "No runway-free route - greens stop at the runway hold", {24, 21, 2, 11},
       "No runway-free route - greens stop at the runway hold. Via 1 is left out of the route", 1},
      {"the way in's remark first", {"V2"}, false, acrossARunway, "", {24, 21, 2, 11},
       "Route would start across a runway - not lit. Via 1 is left out of the route", 0},
      {"a pinned join node the composition cut out", {"V2"}, true, pastTheJoin, "", {24, 23, 22, 11},
       "Join node P1 is left out of the route", 0},
      {"a join node nobody pinned", {}, false, pastTheJoin, "", {24, 23, 22, 11}, "", 0},
      {"a via and the join node beyond the hold", {"P2"}, true, pastTheHold, "", {31},
       "Via 1 and join node P1 are left out of the route", 0},
  };
  for (const auto& c : cases) {
    FtgRouteBuildState build = Lay(At(0, -100));
    build.holdIndex = 0;  // H1
    build.routeVias = c.vias;
    build.joinFixed = c.joinPinned;
    build.path.message = c.routeRemark;
    const StdRouteComposition composition = ComposeStdRoute(airport_.network, {}, build, Route(), {c.way}, 0, nullptr);
    EXPECT_EQ(composition.edges, c.edges) << c.what;
    EXPECT_EQ(composition.note, c.note) << c.what;
    EXPECT_EQ(composition.noteKind, c.kind) << c.what;
  }

  // The reach warning stands too: the hold HX lies 25 m beyond the route's
  // end, joined to nothing.
  SampleAirport airport = SmallAirport();
  airport.network.nodes["HX"] = At(325.4, 0);
  FtgRouteBuildState build = Lay(At(0, -100));
  build.holds = {FtgHoldCandidate{"HX", "BX", "BX", {"09"}, {}, "P3", 300.0, 0.0}};
  build.holdIndex = 0;
  build.routeVias = {"V2"};
  const StdRouteComposition shortOfIt =
      ComposeStdRoute(airport.network, {}, build, Route(), {backFromV2}, 0, nullptr);
  EXPECT_EQ(shortOfIt.note,
            "The greens do NOT reach BX (25 m short) - do not send this. Via 1 is left out of the route");
  EXPECT_EQ(shortOfIt.noteKind, 1);
}

TEST_F(SmallAirportBuild, AnAircraftAtItsHoldOrOnItsBranchGetsTheRestOfTheWay) {
  FtgRouteBuildState build = Lay(At(0, -100));
  build.holdIndex = 1;  // H3, 80 m north of P3 on A3
  const struct {
    LatLon aircraft;
    Edges edges;
    const char* note;
  } cases[] = {
      {At(300, 75), {13}, "R1 - already at B3"},  // 5 m from the hold node
      {At(300, 20), {13}, "R1 - already at B3"},  // 60 m from it
      {At(300, -100), {2, 3, 13}, ""},            // far off: the route
  };
  for (const auto& c : cases) {
    const StdRouteComposition composition =
        ComposeStdRoute(airport_.network, {}, build, Route(), {}, 0, &c.aircraft);
    EXPECT_EQ(composition.edges, c.edges) << c.note;
    EXPECT_EQ(composition.note, c.note);
  }

  // 90 m from the hold on its 200 m branch: "on the stub", from the edge on.
  NetworkBuilder builder;
  builder.Node("P0", 0, 0).Node("P1", 100, 0).Edge(1, "P0", "P1", {.name = "A"});
  builder.Node("S1", 100, 100).Node("H", 100, 200);
  builder.Edge(5, "P1", "S1", {.name = "S"}).Edge(6, "S1", "H", {.name = "S"});
  const TaxiNetwork network = builder.Build();
  FtgRouteBuildState stub;
  stub.routeName = "R";
  stub.path = FindTaxiPath(network, {}, {"P0", "P1"});
  stub.holds = {FtgHoldCandidate{"H", "BS", "BS", {"09"}, {5, 6}, "P1", 100.0, 200.0}};
  stub.holdIndex = 0;
  FtgStandardRoute route;
  route.nodes = {"P0", "P1"};
  const LatLon onStub = At(100, 110);
  const StdRouteComposition composition = ComposeStdRoute(network, {}, stub, route, {}, 0, &onStub);
  EXPECT_EQ(composition.edges, (Edges{6}));
  EXPECT_EQ(composition.startNode, "S1");
  EXPECT_EQ(composition.note, "R - already on the BS stub");
}

TEST_F(SmallAirportBuild, GreensEndingShortOfTheHoldAreAWarning) {
  const struct {
    double gap;
    const char* note;
  } cases[] = {
      {25.4, "The greens do NOT reach BX (25 m short) - do not send this"},
      {19.99, ""},
  };
  for (const auto& c : cases) {
    SampleAirport airport = SmallAirport();
    airport.network.nodes["HX"] = At(300 + c.gap, 0);  // beyond the route's end, not joined to it
    FtgRouteBuildState build =
        LayStdRoute(airport.network, {}, airport.bars, "TEST", kFlight, airport.routes.routes[0], At(0, -100));
    build.holds = {FtgHoldCandidate{"HX", "BX", "BX", {"09"}, {}, "P3", 300.0, 0.0}};
    build.holdIndex = 0;
    const StdRouteComposition composition =
        ComposeStdRoute(airport.network, {}, build, airport.routes.routes[0], {}, 0, nullptr);
    EXPECT_EQ(composition.note, c.note);
    EXPECT_EQ(composition.noteKind, *c.note ? 1 : 0);
  }
}

// A route of one edge that the network stores from its hold back to its
// start, as converted data with chains of two-edge nodes has them: the
// preview's line runs from the start to the hold, which it reaches.
TEST(StdRouteOfOneEdge, ItsLineRunsFromItsStartToTheHoldItReaches) {
  NetworkBuilder builder;
  builder.Node("S", 0, 0).Node("H", 300, 40).Edge(5, "H", "S", {.shape = {{150, 0}}, .name = "Z"});
  SampleAirport airport;
  airport.icao = "TEST";
  airport.network = builder.Build();
  airport.network.holdNodes = {"H"};
  StopBar bar;
  bar.airport = "TEST";
  bar.id = "BH";
  bar.runways = {"09/27"};
  const LatLon hold = airport.network.nodes.at("H");
  bar.nodes = {{hold.lat + 0.0001, hold.lon}, hold, {hold.lat - 0.0001, hold.lon}};
  airport.bars = {bar};
  FtgStandardRoute route;
  route.id = 1;
  route.name = "DEP Z";
  route.dir = "dep";
  route.rwys = {"09"};
  route.endkind = "bar";
  route.endbar = "BH";
  route.nodes = {"S", "H"};

  for (const LatLon& aircraft : {At(-30, 0), At(0, 0), At(15, 3)}) {
    FtgRouteBuildState build = LayStdRoute(airport.network, {}, airport.bars, "TEST", kFlight, route, aircraft);
    ChooseHolds(build, &route);
    ASSERT_NE(build.ChosenHold(), nullptr);
    FtgJoinRoute here;
    here.label = "already at the route";
    here.startNode = "S";
    const StdRouteComposition composition =
        ComposeStdRoute(airport.network, {}, build, route, {here}, 0, &aircraft);
    EXPECT_EQ(composition.edges, (Edges{5}));
    EXPECT_EQ(composition.startNode, "S");
    ASSERT_EQ(composition.polyline.size(), 3u);
    EXPECT_EQ(composition.polyline.front(), airport.network.nodes.at("S"));
    EXPECT_EQ(composition.polyline.back(), hold);
    EXPECT_EQ(composition.note, "") << "the greens reach BH";
  }
}

// A route that leaves with no way in while the aircraft stands more than
// 80 m from its join node is told where its greens begin and how far that
// is; once the join is settled (SEND shows) it is a warning of the note.
TEST_F(SmallAirportBuild, AMissingWayInFarFromTheAircraftIsAWarningOnceTheJoinIsSettled) {
  FtgJoinRoute drawnNowhere;
  drawnNowhere.label = "by hand: direct";
  drawnNowhere.startNode = "G";  // the aircraft's node, from which nothing leads to the route
  FtgJoinRoute stub;
  stub.edges = {21};
  stub.startNode = "V1";
  const std::string far = "No way in: the greens begin at node P1 on A, 95 m from DAL123";
  const struct {
    const char* name;
    LatLon at;
    bool joinChosen;
    std::vector<FtgJoinRoute> candidates;
    std::string wayInMissing;
    std::string note;
  } cases[] = {
      {"nothing picked, join not settled", At(100, -95), false, {}, far, ""},
      {"nothing picked, join settled", At(100, -95), true, {}, far, far},
      {"a way in without edges", At(100, -95), true, {drawnNowhere}, far, far},
      {"the stub as the way in", At(100, -95), true, {stub}, "", ""},
      {"79 m from the join", At(100, -79), true, {}, "", ""},
      {"81 m from the join", At(100, -81), true, {},
       "No way in: the greens begin at node P1 on A, 81 m from DAL123", "No way in: the greens begin at node P1 on A, 81 m from DAL123"},
  };
  for (const auto& c : cases) {
    FtgRouteBuildState build = Lay(c.at);
    ASSERT_EQ(build.JoinNode(), "P1") << c.name;
    build.joinChosen = c.joinChosen;
    const StdRouteComposition composition = ComposeStdRoute(airport_.network, {}, build, Route(), c.candidates, 0, &c.at);
    EXPECT_EQ(composition.wayInMissing, c.wayInMissing) << c.name;
    EXPECT_EQ(composition.note, c.note) << c.name;
    EXPECT_EQ(composition.noteKind, c.note.empty() ? 0 : 1) << c.name;
    EXPECT_EQ(composition.startNode, c.candidates.empty() || c.candidates[0].edges.empty() ? "P1" : "V1") << c.name;
    EXPECT_EQ(composition.edges.front(), c.candidates.empty() ? 2 : c.candidates[0].edges.empty() ? 2 : 21) << c.name;
  }
  FtgRouteBuildState build = Lay(At(100, -95));
  build.joinChosen = true;
  EXPECT_EQ(ComposeStdRoute(airport_.network, {}, build, Route(), {}, 0, nullptr).wayInMissing, "")
      << "off the radar nothing is known of the distance";
}

TEST_F(SmallAirportBuild, ACapEndPlacesTheGreensEndMarkOnlyWellInsideTheRoute) {
  FtgRouteBuildState build = Lay(At(0, -100));
  Route().endkind = "cap";
  Route().hasCap = true;
  // The preview runs P1 to P3, 200 m.
  const struct {
    LatLon cap;
    double along;  // -1: no mark
  } cases[] = {
      {At(150, 30), 50.0},
      {At(103, 0), -1.0},   // 3 m along
      {At(150, 45), -1.0},  // more than 40 m off
      {At(299, 0), -1.0},   // within 2 m of the end
  };
  for (const auto& c : cases) {
    Route().cap = c.cap;
    const StdRouteComposition composition =
        ComposeStdRoute(airport_.network, {}, build, Route(), {}, 0, nullptr);
    EXPECT_NEAR(composition.greensEnd.along, c.along, 0.01);
    EXPECT_EQ(composition.endLabel, c.along >= 0 ? "placed point" : "end of route");
  }
  // With a hold chosen the greens end there, cap or not.
  Route().cap = At(150, 0);
  build.holdIndex = 1;
  const StdRouteComposition toHold = ComposeStdRoute(airport_.network, {}, build, Route(), {}, 0, nullptr);
  EXPECT_EQ(toHold.greensEnd.along, -1.0);
  EXPECT_EQ(toHold.endLabel, "HOLD B3");
}

TEST_F(SmallAirportBuild, HoldChoicesFollowTheJoinTheExitBarsAndTheEndBar) {
  FtgRouteBuildState build = Lay(At(0, -100));
  const auto HoldsOffered = [&] {
    std::vector<std::string> bars;
    for (const FtgHoldCandidate& hold : build.holds) bars.push_back(hold.barId);
    return bars;
  };
  // Exit bars on a departure route narrow the offer, unless none is among
  // the candidates; an arrival route ignores them.
  Route().exitbars = {"B3"};
  ChooseHolds(build, &Route());
  EXPECT_EQ(HoldsOffered(), (std::vector<std::string>{"B3"}));
  Route().exitbars = {"ZZ"};
  ChooseHolds(build, &Route());
  EXPECT_EQ(HoldsOffered(), (std::vector<std::string>{"B1", "B3"}));
  Route().exitbars = {"B3"};
  Route().dir = "arr";
  ChooseHolds(build, &Route());
  EXPECT_EQ(HoldsOffered(), (std::vector<std::string>{"B1", "B3"}));
  Route().dir = "dep";
  Route().exitbars.clear();

  // A route ending at a bar starts with its hold chosen.
  Route().endkind = "bar";
  Route().endbar = "B3";
  ChooseHolds(build, &Route());
  EXPECT_EQ(build.holdIndex, 1);
  EXPECT_TRUE(build.endChosen);

  // The controller's choice survives a join change while its bar is offered.
  build.holdIndex = 0;
  build.endChosen = true;
  ChooseHolds(build, &Route());
  EXPECT_EQ(build.holdIndex, 0);
  EXPECT_TRUE(build.endChosen);
  // Joining at P3, 100 m past B1's branch: the chosen B1 is behind, and the
  // greens run to the route's end until another hold is chosen.
  build.joinIndex = 3;
  ChooseHolds(build, &Route());
  EXPECT_EQ(HoldsOffered(), (std::vector<std::string>{"B3"}));
  EXPECT_EQ(build.holdIndex, -1);
  EXPECT_FALSE(build.endChosen);
}

TEST_F(SmallAirportBuild, RoutesMatchTheFlightsDirectionAndRunway) {
  FtgStandardRoute route;
  const struct {
    const char* dir;
    std::vector<std::string> rwys;
    const char* direction;
    const char* runway;
    bool matches;
  } cases[] = {
      {"dep", {"09"}, "dep", "09", true},  {"dep", {"09"}, "dep", "27", false}, {"dep", {}, "dep", "27", true},
      {"dep", {"09"}, "arr", "09", false}, {"any", {"09"}, "arr", "09", true},  {"arr", {"09"}, "", "", true},
      {"dep", {"09"}, "dep", "", true},
  };
  for (const auto& c : cases) {
    route.dir = c.dir;
    route.rwys = c.rwys;
    EXPECT_EQ(MatchesStdRouteRunway(route, c.direction, c.runway), c.matches)
        << c.dir << " for " << c.direction << " " << c.runway;
  }
  EXPECT_EQ(StdRouteColour(6), StdRouteColour(0));
}

// ---------------------------------------------------------------- join routes and vias

TEST_F(SmallAirportBuild, WithoutSuggestionsAnAircraftNearTheJoinIsAlreadyThereElseDrawsByHand) {
  ftgSuggestJoin.store(false);
  const struct {
    LatLon at;
    bool atRoute;
  } cases[] = {{At(100, -60), true}, {At(100, -90), false}};
  for (const auto& c : cases) {
    host_.targets.clear();
    AddTraffic(kFlight, c.at, 0, "TEST", "EGLL", "09");
    SelectStdRoute(screen_, "TEST", kFlight, 1);
    ASSERT_TRUE(ftgRouteBuild.Building());
    ASSERT_EQ(ftgRouteBuild.JoinNode(), "P1");
    if (c.atRoute) {
      ASSERT_EQ(joinCandidates.size(), 1u);
      EXPECT_EQ(joinCandidates[0].label, "already at the route");
      EXPECT_TRUE(joinCandidates[0].edges.empty());
      EXPECT_EQ(joinPicked, 0);
      EXPECT_TRUE(ftgRouteBuild.joinChosen);
      EXPECT_FALSE(ftgRouteBuild.manualJoin);
    } else {
      EXPECT_TRUE(joinCandidates.empty());
      EXPECT_TRUE(ftgRouteBuild.manualJoin);
      EXPECT_TRUE(Note("TEST", kFlight).empty()) << "a missing way in is told only while suggestions are on";
    }
  }
}

TEST_F(SmallAirportBuild, NoWayInWhileSuggestionsAreOnIsTold) {
  // The stand cut off from the route: nothing leads from G to P1.
  screen_.taxiNetworkCopy["TEST"].edges.pop_back();
  AddTraffic(kFlight, At(0, -100), 90, "TEST", "EGLL", "09");
  SelectStdRoute(screen_, "TEST", kFlight, 1);
  ASSERT_TRUE(ftgRouteBuild.Building());
  EXPECT_TRUE(joinCandidates.empty());
  EXPECT_EQ(Note("TEST", kFlight), "No way in found from where DAL123 is - draw it with MANUAL");
}

// A click on the route's own node while the way in is drawn by hand and
// none is at hand: the way from the aircraft to it (the stub from V1 onto
// P1) is the way in, as for any node clicked. With a way in at hand (the
// aircraft near the join, or suggestions offered) the click only moves the
// join as before.
TEST_F(SmallAirportBuild, AClickOnTheJoinNodeWhileDrawingByHandTakesTheWayThereAsTheWayIn) {
  const struct {
    const char* name;
    bool suggest;
    LatLon at;
    std::vector<std::string> vias;
    std::string label;
    Edges preview;
  } cases[] = {
      {"drawing by hand, 95 m away", false, At(100, -95), {"P1"}, "by hand: B", {21, 2, 3}},
      {"drawing by hand, 60 m away", false, At(100, -60), {}, "already at the route", {2, 3}},
      {"suggestions offered", true, At(100, -95), {}, "B", {21, 2, 3}},
  };
  for (const auto& c : cases) {
    ResetRouteBuilder();
    ftgNotes.clear();
    host_.targets.clear();
    ftgSuggestJoin.store(c.suggest);
    AddTraffic(kFlight, c.at, 0, "TEST", "EGLL", "09");
    SelectStdRoute(screen_, "TEST", kFlight, 1);
    ASSERT_TRUE(ftgRouteBuild.Building()) << c.name;
    ASSERT_EQ(ftgRouteBuild.JoinNode(), "P1") << c.name;

    ClickFtgNetworkNode(screen_, "TEST", "P1", false);
    EXPECT_EQ(ftgRouteBuild.routeVias, c.vias) << c.name;
    EXPECT_TRUE(ftgRouteBuild.joinChosen) << c.name;
    if (c.suggest) {
      // Offered, not yet picked: the controller picks one.
      ASSERT_FALSE(joinCandidates.empty()) << c.name;
      EXPECT_EQ(joinCandidates[0].label, c.label) << c.name;
      PickJoinRoute(screen_, "TEST", 0);
    }
    ASSERT_LT(static_cast<std::size_t>(joinPicked), joinCandidates.size()) << c.name;
    EXPECT_EQ(joinCandidates[joinPicked].label, c.label) << c.name;
    EXPECT_EQ(ftgPreviewEdges.order, c.preview) << c.name;
    EXPECT_EQ(ftgRouteBuild.wayInMissing, "") << c.name;
    EXPECT_EQ(Note("TEST", kFlight), "") << c.name;
  }

  // Ctrl on it takes it out again: no way in, and none drawn.
  ftgSuggestJoin.store(false);
  ResetRouteBuilder();
  host_.targets.clear();
  AddTraffic(kFlight, At(100, -95), 0, "TEST", "EGLL", "09");
  SelectStdRoute(screen_, "TEST", kFlight, 1);
  ClickFtgNetworkNode(screen_, "TEST", "P1", false);
  ClickFtgNetworkNode(screen_, "TEST", "P1", true);
  EXPECT_TRUE(ftgRouteBuild.routeVias.empty());
  EXPECT_FALSE(ftgRouteBuild.joinChosen);
  EXPECT_TRUE(ftgRouteBuild.manualJoin) << "without suggestions the way in is still to be drawn";
  EXPECT_FALSE(JoinCandidatePicked());
  EXPECT_EQ(ftgRouteBuild.wayInMissing, "No way in: the greens begin at node P1 on A, 95 m from DAL123");
}

// The stand cut off from the route, suggestions on and none to offer: a
// plain click on the join node settles a join with no way in, drawn by hand
// to it as after MANUAL, and the preview's log line says so either way.
TEST_F(SmallAirportBuild, AClickOnTheJoinNodeWithNoWayInSuggestedIsDrawnByHandAsAfterManual) {
  screen_.taxiNetworkCopy["TEST"].edges.pop_back();
  const ProductLogScope log;
  std::vector<std::string> composed;
  for (const bool manual : {false, true}) {
    ResetRouteBuilder();
    ftgNotes.clear();
    host_.targets.clear();
    AddTraffic(kFlight, At(0, -100), 90, "TEST", "EGLL", "09");
    SelectStdRoute(screen_, "TEST", kFlight, 1);
    ASSERT_TRUE(ftgRouteBuild.Building());
    ASSERT_TRUE(joinCandidates.empty());
    ftgRouteBuild.manualJoin = manual;  // as MANUAL sets it

    ClickFtgNetworkNode(screen_, "TEST", "P1", false);
    EXPECT_TRUE(ftgRouteBuild.manualJoin) << manual;
    EXPECT_TRUE(ftgRouteBuild.joinChosen) << manual;
    EXPECT_EQ(ftgRouteBuild.routeVias, std::vector<std::string>{"P1"}) << manual;
    ASSERT_TRUE(JoinCandidatePicked()) << manual;
    EXPECT_EQ(joinCandidates[joinPicked].label, "by hand: no way in") << manual;
    const std::vector<std::string> lines = log.Lines("ftg std R1 for DAL123 @ TEST: ");
    ASSERT_FALSE(lines.empty());
    composed.push_back(lines.back());
  }
  EXPECT_EQ(composed[0], composed[1]);
  EXPECT_NE(composed[0].find(": join P1 (1), by hand: no way in, "), std::string::npos) << composed[0];
}

TEST_F(SmallAirportBuild, NodeClicksChooseHoldJoinAndVias) {
  AddTraffic(kFlight, At(0, -100), 90, "TEST", "EGLL", "09");
  SelectStdRoute(screen_, "TEST", kFlight, 1);
  ASSERT_TRUE(ftgRouteBuild.Building());
  ASSERT_FALSE(joinCandidates.empty());
  EXPECT_EQ(joinCandidates[0].label, "E - B");

  // Ctrl on a node that is no via, outside drawing by hand: nothing.
  ClickFtgNetworkNode(screen_, "TEST", "V2", true);
  EXPECT_TRUE(ftgRouteBuild.routeVias.empty());
  EXPECT_FALSE(ftgRouteBuild.manualJoin);

  // A hold node: the greens end there.
  ClickFtgNetworkNode(screen_, "TEST", "H3", false);
  ASSERT_NE(ftgRouteBuild.ChosenHold(), nullptr);
  EXPECT_EQ(ftgRouteBuild.ChosenHold()->holdNode, "H3");
  EXPECT_TRUE(ftgRouteBuild.endChosen);
  EXPECT_EQ(ftgRouteBuild.endLabel, "HOLD B3");

  // A via: drawing by hand through it, the join following it to P2.
  ClickFtgNetworkNode(screen_, "TEST", "V2", false);
  EXPECT_EQ(ftgRouteBuild.routeVias, (std::vector<std::string>{"V2"}));
  EXPECT_TRUE(ftgRouteBuild.manualJoin);
  EXPECT_TRUE(ftgRouteBuild.joinChosen);
  EXPECT_EQ(ftgRouteBuild.JoinNode(), "P2");
  ASSERT_EQ(joinCandidates.size(), 1u);
  EXPECT_EQ(joinCandidates[0].label, "by hand: E - D - C");
  EXPECT_EQ(joinPicked, 0);
  EXPECT_EQ(WalkRoute(airport_.network, ftgPreviewEdges.order, joinCandidates[0].startNode), "H3");
  EXPECT_EQ(ftgRouteBuild.markedNodes, (std::vector<std::string>{"V2", "P2", "P3", "H3"}));

  // A hold node in drawing by hand is still a hold.
  ClickFtgNetworkNode(screen_, "TEST", "H1", false);
  EXPECT_EQ(ftgRouteBuild.ChosenHold()->holdNode, "H1");
  EXPECT_EQ(ftgRouteBuild.routeVias, (std::vector<std::string>{"V2"}));

  // A route node with vias pins the join there and keeps them.
  ClickFtgNetworkNode(screen_, "TEST", "P1", false);
  EXPECT_EQ(ftgRouteBuild.JoinNode(), "P1");
  EXPECT_TRUE(ftgRouteBuild.joinFixed);
  EXPECT_EQ(ftgRouteBuild.routeVias, (std::vector<std::string>{"V2"}));
  EXPECT_EQ(joinCandidates[0].edges, (Edges{24, 23, 22, 2}));
  EXPECT_EQ(joinCandidates[0].label, "by hand: E - D - C") << "three taxiways at most";
  // The way in reaches P1 from P2 and the route goes back to P2: that is
  // cut, and the pinned join with it, which the note tells.
  EXPECT_EQ(ftgPreviewEdges.order, (Edges{24, 23, 22, 11}));
  EXPECT_EQ(Note("TEST", kFlight), "Join node P1 is left out of the route");

  // Ctrl on the last via: back to suggestions.
  ClickFtgNetworkNode(screen_, "TEST", "V2", true);
  EXPECT_TRUE(ftgRouteBuild.routeVias.empty());
  EXPECT_FALSE(ftgRouteBuild.manualJoin);
  EXPECT_FALSE(ftgRouteBuild.joinFixed);
  EXPECT_FALSE(ftgRouteBuild.joinChosen);
  ASSERT_FALSE(joinCandidates.empty());
  EXPECT_EQ(joinCandidates[0].label, "E - B");
}

// An aircraft on A 10 m past P1, facing along the route: P1 is its join
// node and the direct way in is the edge under it, the one the route leaves
// P1 by. The preview starts at P1 with that edge, so its greens light under
// the aircraft, and no point is told as left out.
TEST_F(SmallAirportBuild, TheEdgeUnderAnAircraftJustPastItsJoinStaysInTheRoute) {
  AddTraffic(kFlight, At(110, 0), 90, "TEST", "EGLL", "09");
  SelectStdRoute(screen_, "TEST", kFlight, 1);
  ASSERT_TRUE(ftgRouteBuild.Building()) << Note("TEST", kFlight);
  ASSERT_EQ(ftgRouteBuild.JoinNode(), "P1");
  ASSERT_FALSE(joinCandidates.empty());
  EXPECT_EQ(joinCandidates[0].edges, (Edges{2}));
  EXPECT_EQ(joinCandidates[0].startNode, "P2");

  PickJoinRoute(screen_, "TEST", 0);
  EXPECT_EQ(ftgPreviewEdges.order, (Edges{2, 3}));
  EXPECT_EQ(WalkRoute(airport_.network, ftgPreviewEdges.order, "P1"), "P3");
  EXPECT_TRUE(Note("TEST", kFlight).empty()) << Note("TEST", kFlight);
  ClickFtgNetworkNode(screen_, "TEST", "H1", false);
  EXPECT_EQ(ftgPreviewEdges.order, (Edges{2, 11}));
}

TEST_F(SmallAirportBuild, ADraggedViaMovesToTheNodeUnderItButNeverOntoAnotherVia) {
  AddTraffic(kFlight, At(0, -100), 90, "TEST", "EGLL", "09");
  SelectStdRoute(screen_, "TEST", kFlight, 1);
  ClickFtgNetworkNode(screen_, "TEST", "V1", false);
  ClickFtgNetworkNode(screen_, "TEST", "V2", false);
  ASSERT_EQ(ftgRouteBuild.routeVias, (std::vector<std::string>{"V1", "V2"}));
  const auto DragTo = [&](double east, double north, bool released) {
    const POINT at = screen_.ConvertCoordFromPositionToPixel(
        RevaDiridPlugIn::CPosition{At(east, north).lat, At(east, north).lon});
    DragFtgRoutePoint(screen_, "TEST", RECT{at.x - 5, at.y - 5, at.x + 5, at.y + 5}, released);
  };

  ftgSegmentEdit = FtgSegmentEdit{true, "TEST", "V2", ""};
  DragTo(100, -90, false);  // onto V1, another via
  EXPECT_EQ(ftgRouteBuild.routeVias, (std::vector<std::string>{"V1", "V2"}));
  DragTo(160, -160, false);  // open space, far from every node
  EXPECT_EQ(ftgRouteBuild.routeVias, (std::vector<std::string>{"V1", "V2"}));
  DragTo(210, -5, false);  // 11 px from P2
  EXPECT_EQ(ftgRouteBuild.routeVias, (std::vector<std::string>{"V1", "P2"}));
  EXPECT_EQ(ftgSegmentEdit.dragNode, "P2");
  EXPECT_TRUE(ftgRouteBuild.joinFixed);
  EXPECT_EQ(joinCandidates[0].label, "by hand: E - B - A");
  DragTo(200, -97, true);  // back to V2 and let go
  EXPECT_EQ(ftgRouteBuild.routeVias, (std::vector<std::string>{"V1", "V2"}));
  EXPECT_FALSE(ftgSegmentEdit.active);
}

}  // namespace
