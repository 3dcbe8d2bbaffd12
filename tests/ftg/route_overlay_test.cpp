// The map overlay's computations: colours, the route chained with its
// metres, the aircraft's place on it, which points of an edge are lit, held
// or taxied, the pen table, marks along a pixel line, the diagnostic line,
// and the route editor's labels and badges.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ftg/views/route_editor_marks.h"
#include "ftg/views/route_overlay.h"
#include "network_fixture.h"
#include "session_fixture.h"

namespace {

using namespace ftgtest;

// The expected values fit a factor of 1.65 with the fraction dropped: 106 gives 174.9 and so 174,
// and 154 gives 254.1 and so 254. At 155 the product is 255.75, the first to pass what a channel
// can hold.
TEST(OverlayColours, LightenAndHoldWorkPerChannel) {
  EXPECT_EQ(LightenColour(RGB(52, 106, 68)), RGB(85, 174, 112));
  EXPECT_EQ(LightenColour(RGB(155, 154, 0)), RGB(255, 254, 0)) << "a channel of 155 or more is capped";
  // These values fit a third of each channel plus 16: 174 gives 58 + 16 = 74, and black still
  // comes out at 16.
  EXPECT_EQ(HeldColour(RGB(85, 174, 112)), RGB(44, 74, 53));
  EXPECT_EQ(HeldColour(RGB(0, 0, 0)), RGB(16, 16, 16));
}

TEST(OverlayText, MetresAreRoundedHalfUpAndNoneIsAHyphen) {
  // The table pins the result for negative input too: it fits adding 0.5 and then cutting toward
  // zero, so -1.0 becomes -0.5 and prints 0, while -3.0 becomes -2.5 and prints -2. Rounding with
  // floor would break both rows.
  const struct {
    double metres;
    const char* text;
  } cases[] = {{1e18, "-"}, {2e17, "-"}, {-1.0, "0"}, {0.0, "0"}, {0.5, "1"}, {123.49, "123"}, {-3.0, "-2"}};
  for (const auto& c : cases) EXPECT_EQ(FormatMetres(c.metres), c.text) << c.metres;
}

TEST(OverlayText, TheDrawLineOfAFlightOffRadarAndOfOneHeldAtABar) {
  // Only the edge counts and the length are given; the other members keep their defaults, which
  // must print as a hyphen or 0, and the gap field must be absent altogether.
  FtgDrawFacts off{12, 14, 849.6};
  EXPECT_EQ(FormatFtgDrawLine(off), "edges=12/14 len=850m S=0 off=- dead=0 endS=- barS=- redbars=0");

  // The values are positional, in the order in which the line prints them: counts, length, S, off,
  // dead, endS, barS. Reordering the members of the struct would shift them without a compile
  // error where the types agree.
  FtgDrawFacts held{3, 3, 481.2, 40.0, 2.4, 10.0, 300.0, 338.2};
  held.barLabel = "A-22-CAT23(A-22 CAT II/III)";
  held.hasGap = true;
  held.gap = 1;
  held.redBars = 31;
  EXPECT_EQ(FormatFtgDrawLine(held),
            "edges=3/3 len=481m S=40 off=2 dead=10 endS=300 barS=338/A-22-CAT23(A-22 CAT II/III) gap=1m redbars=31");
}

TEST(OverlayGeometry, OffScreenMeansMoreThan20PixelsOutside) {
  // The margin itself still counts as on screen: 400 + 20 = 420 and 300 + 20 = 320 are inside, and
  // one pixel further on a single axis is enough to be outside.
  const RECT area{0, 0, 400, 300};
  EXPECT_FALSE(IsOffScreen({-20, 150}, area));
  EXPECT_TRUE(IsOffScreen({-21, 150}, area));
  EXPECT_FALSE(IsOffScreen({420, 320}, area));
  EXPECT_TRUE(IsOffScreen({200, 321}, area));
}

// A route of three 100 m edges east, then north; the first stored west to
// east would have to be turned, an unknown id and a one-point edge left out.
TEST(SessionRouteChain, PiecesAreTurnedToFollowOnAndMeasuredAlongTheRoute) {
  NetworkBuilder builder;
  builder.Node("a", 0, 0).Node("b", 100, 0).Node("c", 200, 0).Node("d", 200, 100);
  builder.Edge(1, "b", "a").Edge(2, "b", "c").Edge(3, "d", "c");
  TaxiNetwork network = builder.Build();
  // The one-point edge is pushed straight into the network, and before the index is built.
  // Otherwise id 4 would be skipped for being unknown, like 99, and the too-short case would go
  // untested.
  TaxiEdge lonely;
  lonely.id = 4;
  lonely.points = {At(0, 0)};
  network.edges.push_back(lonely);
  const EdgeIndex edges = IndexNetworkEdges(network);

  const ChainedRoute route = ChainSessionRoute(edges, {1, 99, 4, 2, 3});
  ASSERT_EQ(route.pieces.size(), 3u);
  EXPECT_EQ(route.pieces[0].edge, 1);
  EXPECT_TRUE(route.pieces[0].reversed) << "b-a ends where edge 2 does not begin";
  EXPECT_FALSE(route.pieces[1].reversed);
  EXPECT_TRUE(route.pieces[2].reversed);
  // Starts are metres along the whole route, so the skipped ids 99 and 4 must add nothing between
  // edge 1 and edge 2.
  EXPECT_NEAR(route.pieces[1].start, 100.0, 0.01);
  EXPECT_NEAR(route.pieces[2].start, 200.0, 0.01);
  EXPECT_NEAR(route.length, 300.0, 0.01);
  // Three pieces of two points make six; the joints at b and c are each stored once, which leaves
  // four.
  EXPECT_EQ(route.points.size(), 4u) << "joints are not repeated";
  EXPECT_EQ(route.points.front(), At(0, 0));
  EXPECT_EQ(route.points.back(), At(200, 100));
}

TEST(SessionRouteChain, AGapBetweenEdgesThatDoNotTouchCountsIntoTheLength) {
  NetworkBuilder builder;
  builder.Node("a", 0, 0).Node("b", 100, 0).Node("c", 150, 0).Node("d", 250, 0);
  builder.Edge(1, "a", "b").Edge(2, "c", "d");
  const ChainedRoute route = ChainSessionRoute(IndexNetworkEdges(builder.network()), {1, 2});
  // The 50 m from b to c belong to no piece, yet they move the second start to 100 + 50 = 150 and
  // the length to 150 + 100 = 250.
  ASSERT_EQ(route.pieces.size(), 2u);
  EXPECT_NEAR(route.pieces[1].start, 150.0, 0.01);
  EXPECT_NEAR(route.length, 250.0, 0.01);
}

TEST(AircraftOnRoute, TheTaxiedPartGoesOnlyWhileTheAircraftIsOnTheRoute) {
  const std::vector<LatLon> route{At(0, 0), At(400, 0)};
  const struct {
    double east, north;
    // The dead part is the distance along less the 30 m kept, never below zero: 200 - 30 = 170,
    // but 10 - 30 gives 0. In the last row the aircraft is before the start, so its place is
    // clamped to 0 and the 50 m count as offset.
    double along, offset, dead;
  } cases[] = {
      {200, 100, 200, 100, 170},  // within 120 m: 30 m behind it is kept
      {200, 150, 200, 150, 0},    // too far off: everything is drawn
      {10, 0, 10, 0, 0},          // fewer metres travelled than kept behind
      {-50, 0, 0, 50, 0},
  };
  for (const auto& c : cases) {
    const RouteProgress progress = LocateOnRoute(route, At(c.east, c.north));
    EXPECT_NEAR(progress.along, c.along, 0.05) << c.east << "," << c.north;
    EXPECT_NEAR(progress.offset, c.offset, 0.05) << c.east << "," << c.north;
    EXPECT_NEAR(DeadAlong(progress, 30.0), c.dead, 0.05) << c.east << "," << c.north;
  }
  // One point makes no line to project onto. The -1 marks that there is no place on the route, and
  // DeadAlong must turn it into 0 rather than hide anything.
  const RouteProgress none = LocateOnRoute({At(0, 0)}, At(0, 0));
  EXPECT_EQ(none.along, -1.0);
  EXPECT_EQ(DeadAlong(none, 30.0), 0.0);
}

TEST(GreensOfAnEdge, PointsAreLitHeldOrOffByTheRoutesThatClaimTheEdge) {
  // A 100 m edge that starts 200 m into a route: taxied up to 220 m, a red
  // bar at 260 m, the greens end at 280 m.
  const EdgeWindow window{200.0, 100.0, 220.0, 260.0, 280.0, false};
  // A point's place on the route is the window's start plus its metres on the edge. Each limit
  // belongs to the stretch it opens or closes: 20 is at 220 and already lit, 60 is at 260 and
  // already held, 80 is at 280 and still held, 81 is past the end.
  const struct {
    double alongEdge;
    GreenClass expected;
  } cases[] = {{0, GreenClass::kOff},   {20, GreenClass::kLit},  {59.9, GreenClass::kLit},
               {60, GreenClass::kHeld}, {80, GreenClass::kHeld}, {81, GreenClass::kOff}};
  for (const auto& c : cases) EXPECT_EQ(ClassifyEdgePoint(c.alongEdge, 100.0, {window}), c.expected) << c.alongEdge;

  // Run backwards, the same edge is measured from its other end.
  EdgeWindow reversed = window;
  reversed.reversed = true;
  // Reversed, the place is 200 + (100 - 100) = 200, before the taxied limit of 220; the next check
  // gives 200 + (100 - 70) = 230, which is lit.
  EXPECT_EQ(ClassifyEdgePoint(100.0, 100.0, {reversed}), GreenClass::kOff);
  EXPECT_EQ(ClassifyEdgePoint(70.0, 100.0, {reversed}), GreenClass::kLit);

  // A second session whose window lights the edge wins over the hold.
  const EdgeWindow other{0.0, 100.0, 0.0, kNoMetres, kNoMetres, false};
  EXPECT_EQ(ClassifyEdgePoint(80.0, 100.0, {window, other}), GreenClass::kLit);
}

TEST(GreensOfAnEdge, TheLineTurnsWhereAWindowsLimitFallsInsideTheEdge) {
  const EdgeWindow window{200.0, 100.0, 220.0, 260.0, 280.0, false};
  // The cuts are the window's limits less its start: 220, 260 and 280 less 200.
  EXPECT_EQ(EdgeCuts(100.0, {window}), (std::vector<double>{20.0, 60.0, 80.0}));
  EdgeWindow reversed = window;
  reversed.reversed = true;
  // The reversed window gives 80, 40 and 20. The result is sorted across windows, and 20 and 80,
  // which both windows yield, appear once.
  EXPECT_EQ(EdgeCuts(100.0, {reversed, window}), (std::vector<double>{20.0, 40.0, 60.0, 80.0}));
  const EdgeWindow elsewhere{0.0, 100.0, 0.0, kNoMetres, 100.0, false};
  EXPECT_TRUE(EdgeCuts(100.0, {elsewhere}).empty()) << "limits on the edge's ends or none add nothing";
}

TEST(GreensOfAnEdge, RunsShareTheirTurningPointAndEndAtAnOffPoint) {
  using G = GreenClass;
  // The vector is reused between edges, so SplitGreenRuns must clear it first; a leftover run
  // would hold indices into another edge's points.
  std::vector<GreenRun> runs{{G::kLit, 40, 41}};  // left from an earlier edge
  SplitGreenRuns({G::kLit, G::kLit, G::kHeld, G::kHeld, G::kOff, G::kLit, G::kOff, G::kHeld, G::kHeld}, runs);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].kind, G::kLit);
  EXPECT_EQ(runs[0].first, 0u);
  // Both runs include index 2, so the two lines drawn from them meet without a gap.
  EXPECT_EQ(runs[0].last, 2u) << "the held point where the class turns ends the lit run";
  EXPECT_EQ(runs[1].kind, G::kHeld);
  EXPECT_EQ(runs[1].first, 2u);
  EXPECT_EQ(runs[1].last, 3u);
  EXPECT_EQ(runs[2].first, 7u) << "a lone lit point is not a line";
  EXPECT_EQ(runs[2].last, 8u);
  SplitGreenRuns({G::kOff, G::kOff}, runs);
  EXPECT_TRUE(runs.empty());
}

// The order of the rows is what is tested: many cases set several marks, and the earlier rule must
// win, as a preview does over lit, a shown route over a draft, and a draft over a stopped one.
TEST(EdgePens, TheFirstMatchingRowChoosesPenColourAndWidth) {
  const COLORREF draft = RGB(110, 175, 235);
  const COLORREF route = RGB(52, 106, 68);
  const auto marks = [](std::initializer_list<bool EdgeMarks::*> set) {
    EdgeMarks m;
    for (bool EdgeMarks::*flag : set) m.*flag = true;
    return m;
  };
  // The pen's values are dashed, colour, width and crosses. An edge without marks stays 1 wide
  // even at width 2, and marked alone changes nothing; it takes lit as well to get the crosses.
  // The lit pen of one's own route is the route colour put through LightenColour, one wider than
  // asked.
  const struct {
    EdgeMarks marks;
    int width;
    EdgePen pen;
  } cases[] = {
      {marks({&EdgeMarks::marked, &EdgeMarks::lit}), 2, {true, RGB(236, 166, 60), 3, true}},
      {marks({&EdgeMarks::marked}), 2, {false, RGB(84, 92, 102), 1, false}},
      {marks({&EdgeMarks::inPreview, &EdgeMarks::previewDraft, &EdgeMarks::lit}), 2, {true, draft, 2, false}},
      {marks({&EdgeMarks::inPreview, &EdgeMarks::lit}), 2, {false, RGB(120, 215, 155), 3, false}},
      {marks({&EdgeMarks::lit, &EdgeMarks::inShown, &EdgeMarks::inMine}), 2, {false, RGB(85, 174, 112), 3, false}},
      {marks({&EdgeMarks::lit, &EdgeMarks::inShown}), 2, {false, route, 2, false}},
      {marks({&EdgeMarks::inShown, &EdgeMarks::inMine, &EdgeMarks::inDraft}), 2, {false, RGB(96, 140, 110), 2, false}},
      {marks({&EdgeMarks::inShown}), 2, {false, RGB(62, 88, 72), 2, false}},
      {marks({&EdgeMarks::inDraft, &EdgeMarks::inStopped}), 2, {true, draft, 2, false}},
      {marks({&EdgeMarks::inStopped}), 2, {true, RGB(228, 120, 64), 2, false}},
      {marks({}), 2, {false, RGB(84, 92, 102), 1, false}},
      {marks({}), 1, {false, RGB(84, 92, 102), 1, false}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const EdgePen pen = ChooseEdgePen(cases[i].marks, cases[i].width, draft, route);
    EXPECT_EQ(pen.dashed, cases[i].pen.dashed) << i;
    EXPECT_EQ(pen.colour, cases[i].pen.colour) << i;
    EXPECT_EQ(pen.width, cases[i].pen.width) << i;
    EXPECT_EQ(pen.crosses, cases[i].pen.crosses) << i;
  }
}

TEST(MarksAlongALine, PlacesCarryTheDistanceAcrossCornersAndStopAtTheLimit) {
  // The repeated corner makes a segment of no length, which must neither yield a place nor spoil
  // the direction. The line is 30 + 60 = 90 long: the first mark at 46 falls 16 down the second
  // leg, and the next at 92 is past the end.
  const std::vector<POINT> line{{0, 0}, {30, 0}, {30, 0}, {30, 60}};
  const std::vector<PolylinePlace> places = PlacesAlongPolyline(line, 46.0, 46.0, 400);
  ASSERT_EQ(places.size(), 1u);
  EXPECT_DOUBLE_EQ(places[0].x, 30.0);
  EXPECT_DOUBLE_EQ(places[0].y, 16.0);
  EXPECT_DOUBLE_EQ(places[0].dy, 1.0);

  // At a step of 46 over 2000 marks would fit, so the count of 400 comes from the limit alone.
  const std::vector<POINT> long_line{{0, 0}, {100000, 0}};
  EXPECT_EQ(PlacesAlongPolyline(long_line, 46.0, 46.0, 400).size(), 400u);
  EXPECT_DOUBLE_EQ(PlacesAlongPolyline(long_line, 120.0, 160.0, 40).front().x, 120.0);
}

// The offsets repeat every three routes, 40 apart: 120, 80, 40, then 120 again for route 4.
TEST(StandardRouteBadges, TheFirstBadgeMovesBackByRouteNumber) {
  EXPECT_EQ(FirstBadgeOffset(1), 120.0);
  EXPECT_EQ(FirstBadgeOffset(2), 80.0);
  EXPECT_EQ(FirstBadgeOffset(3), 40.0);
  EXPECT_EQ(FirstBadgeOffset(4), 120.0);
  EXPECT_EQ(FirstBadgeOffset(6), 40.0);
}

TEST(StandardRouteBadges, ABadgeMovesSidewaysUntilItIsClearOrIsLeftOut) {
  POINT centre{0, 0};
  // A line heading east: sideways is south (down).
  ASSERT_TRUE(PlaceBadge(100, 100, 1, 0, {}, centre));
  EXPECT_EQ(centre.x, 100);
  EXPECT_EQ(centre.y, 111);
  // The tries go out in steps of 16, at 111, 127 and 143. A distance of exactly 16 is still too
  // close, so 127 fails against 111 and 143 is taken.
  ASSERT_TRUE(PlaceBadge(100, 100, 1, 0, {{100, 111}}, centre));
  EXPECT_EQ(centre.y, 143) << "27 px lies within 16 of the first badge";
  // Here 111 is occupied, 127 is 13 from 140, and 143 is 3 from it. The search has to give up
  // instead of moving ever further from the line.
  EXPECT_FALSE(PlaceBadge(100, 100, 1, 0, {{100, 111}, {100, 140}, {100, 159}}, centre));
}

TEST(NodeLabels, ABarNearbyNamesTheNodeElseTheTaxiwaysMeetingThere) {
  NetworkBuilder builder;
  builder.Node("n", 0, 0).Node("w", -100, 0).Node("e", 100, 0).Node("s", 0, -100).Node("x", 500, 500);
  // The fourth value is the taxiway name. Edge 4 does not touch n, so its Z must not show up in
  // that node's label.
  builder.Edge(1, "w", "n", {false, false, {}, "A1"}).Edge(2, "n", "e", {false, false, {}, "A"});
  builder.Edge(3, "n", "s", {false, false, {}, "B"}).Edge(4, "x", "e", {false, false, {}, "Z"});
  const TaxiNetwork network = builder.Build();

  StopBar bar;
  bar.airport = "TEST";
  bar.id = "B1";
  bar.name = "B1 hold";
  bar.nodes = {At(-10, 44), At(0, 44), At(10, 44)};
  EXPECT_EQ(NodeLabel(network, "TEST", "n", {bar}), "B1 hold") << "44 m from the bar's middle";
  // A bar without a name still wins over the taxiways, by its id.
  bar.name.clear();
  EXPECT_EQ(NodeLabel(network, "TEST", "n", {bar}), "B1");
  // Just over 45 m the bar no longer counts, and the label falls back to the taxiway names.
  bar.nodes = {At(-10, 45.01), At(0, 45.01), At(10, 45.01)};
  EXPECT_EQ(NodeLabel(network, "TEST", "n", {bar}), "A1/B") << "A is contained in A1";
  bar.airport = "ELSE";
  bar.nodes = {At(0, 1)};
  EXPECT_EQ(NodeLabel(network, "TEST", "n", {bar}), "A1/B") << "another airport's bar";
  EXPECT_EQ(NodeLabel(network, "TEST", "s", {}), "B");
  EXPECT_EQ(NodeLabel(network, "TEST", "gone", {}), "gone");

  // With neither a bar nor a named edge, the node's own id is the last resort.
  NetworkBuilder unnamed;
  unnamed.Node("p", 0, 0).Node("q", 10, 0).Edge(1, "p", "q");
  EXPECT_EQ(NodeLabel(unnamed.network(), "TEST", "p", {}), "p");
}

// On KROC the session route to F-28 is chained as the rolling window does:
// the overlay and the window agree on the metres along it.
TEST(SessionRouteChain, AgreesWithTheRollingWindowOnKroc) {
  const ChainedRoute route = ChainSessionRoute(IndexNetworkEdges(KrocNetwork()), kRouteToF28);
  const RouteLine line = KrocLine(kRouteToF28);
  // The points must be equal exactly, since metres along the route mean the same place in both
  // only if the two chains have the same geometry; only the summed length gets a tolerance.
  EXPECT_EQ(route.points, line.points);
  EXPECT_NEAR(route.length, line.Length(), 0.5);
  std::string id;
  std::string label;
  const double bar = FirstBarCrossing(route.points, KrocBars(), 0.0, id, label);
  EXPECT_NEAR(bar, 829.0, 1.0) << "F2's bar faces the route; the CAT II/III bar of F-28 holds it";
}

}  // namespace
