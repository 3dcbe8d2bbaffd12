// The rolling window's arithmetic on its own: where an aircraft is on its
// route, which lit stop bar it meets first, the window it wants, when that
// window moved enough to be sent again, the end zone and the log line.
#include <gtest/gtest.h>

#include <random>

#include "ftg/session/rolling_window.h"
#include "session_fixture.h"
#include "state/geometry.h"

namespace {

using namespace ftgtest;

// ---------------------------------------------------------------- position on the route

TEST(RouteProjection, AgreesWithTheSharedPolylineProjectionOnKrocRoutes) {
  std::mt19937 random(7);
  for (const auto& edges : {kRouteToF28, kRouteAlongF}) {
    const RouteLine line = KrocLine(edges);
    ASSERT_GT(line.points.size(), 2u);
    EXPECT_NEAR(line.Length(), RouteLengthMetres(line.points), 1e-9);
    // Draws reach 50 m past both ends and 150 m to either side, so positions off the ends are
    // compared too. The fixed seed brings a failing `i` back on the next run.
    std::uniform_real_distribution<double> along(-50.0, line.Length() + 50.0);
    std::uniform_real_distribution<double> aside(-150.0, 150.0);
    for (int i = 0; i < 500; ++i) {
      const LatLon position = OnRoute(line, along(random), aside(random));
      double cross = 0.0;
      const double expected = ProjectOntoPolyline(line.points, position, &cross);
      const RouteProjection projection = ProjectOntoRoute(line, position);
      ASSERT_NEAR(projection.along, expected, 1e-6) << i;
      ASSERT_NEAR(projection.offset, cross, 1e-6) << i;
    }
  }
}

TEST(RouteProjection, ALineOfOnePointHasNoPosition) {
  // One point makes no segment to project onto. The answer is -1 along and 1e18 away, so a caller
  // must look for a negative `along` before using it as a distance.
  const RouteProjection projection = ProjectOntoRoute(MakeRouteLine({At(0, 0)}), At(5, 5));
  EXPECT_EQ(projection.along, -1.0);
  EXPECT_EQ(projection.offset, 1e18);
}

// ---------------------------------------------------------------- bars across the route

// A bar across the straight route At(0,0) -> At(1000,0) (due east) at
// `east` metres, 20 m long, facing `face` degrees.
StopBar BarAcross(const std::string& id, double east, double face, bool bidi = false) {
  StopBar bar;
  bar.airport = "TEST";
  bar.id = id;
  bar.name = id;
  bar.nodes = {At(east, -10), At(east, 10)};
  bar.face = face;
  bar.bidi = bidi;
  bar.on = true;
  return bar;
}

// The extra point at 400 m makes two segments, so a bar at 600 m lies 200 m into the second and
// must still be answered as 600 from the start.
const std::vector<LatLon> kEastward{At(0, 0), At(400, 0), At(1000, 0)};

TEST(BarCrossing, TheFirstBarAheadFacingTheRouteHoldsIt) {
  struct Case {
    const char* what;
    std::vector<StopBar> bars;
    double from;
    double at;  // 1e18 none
    const char* id;
  };
  // The route heads 90 degrees. A bar facing 270 looks at the traffic coming towards it and holds
  // it; one facing 90 shows its red to the other direction and counts only when bidirectional.
  const Case cases[] = {
      {"no bars", {}, 0, 1e18, ""},
      {"one facing west, the way the route comes from", {BarAcross("B1", 180, 270)}, 50, 180, "B1"},
      {"facing east, the route's own way: not its red", {BarAcross("B1", 180, 90)}, 50, 1e18, ""},
      {"facing east but bidirectional", {BarAcross("B1", 180, 90, true)}, 50, 180, "B1"},
      {"the nearer of two", {BarAcross("B2", 600, 270), BarAcross("B1", 180, 270)}, 50, 180, "B1"},
      {"one behind the search start is passed", {BarAcross("B1", 180, 270), BarAcross("B2", 600, 270)}, 181, 600,
       "B2"},
      {"exactly at the start counts", {BarAcross("B1", 180, 270)}, 180, 180, "B1"},
  };
  for (const Case& c : cases) {
    std::string id;
    std::string label;
    const double at = FirstBarCrossing(kEastward, c.bars, c.from, id, label);
    if (c.at > 1e17) {
      EXPECT_EQ(at, 1e18) << c.what;
    } else {
      EXPECT_NEAR(at, c.at, 0.01) << c.what;
      EXPECT_EQ(id, c.id) << c.what;
    }
    const std::vector<BarCrossing> crossings = ListBarCrossings(kEastward, c.bars);
    const BarCrossing* first = FirstCrossingFrom(crossings, c.from);
    ASSERT_EQ(first != nullptr, c.at < 1e17) << c.what;
    if (first) {
      EXPECT_EQ(first->at, at) << c.what;
      EXPECT_EQ(first->barId, id) << c.what;
      EXPECT_EQ(first->barLabel, label) << c.what;
    }
  }
}

TEST(BarCrossing, ABarIsMetJustBeyondItsEndsButNotFurther) {
  StopBar shortBar = BarAcross("B1", 300, 270);
  // The route passes just outside the bar's first end. A gap of 5 % of the bar's length still
  // counts and 10 % does not, so an allowance moved past either figure breaks one of the two
  // checks.
  shortBar.nodes = {At(300, 0.5), At(300, 10.5)};  // 10 m long, 0.5 m short of the route: 5 % of it
  std::string id;
  std::string label;
  EXPECT_NEAR(FirstBarCrossing(kEastward, {shortBar}, 0, id, label), 300, 0.01);
  shortBar.nodes = {At(300, 1.0), At(300, 11.0)};  // 10 % of it away
  EXPECT_EQ(FirstBarCrossing(kEastward, {shortBar}, 0, id, label), 1e18);
}

TEST(BarCrossing, TheListAnswersAsTheScanDoesFromEveryPointOfAKrocRoute) {
  const std::vector<StopBar> bars = KrocBars();
  for (const auto& edges : {kRouteToF28, kRouteAlongF}) {
    const RouteLine line = KrocLine(edges);
    const std::vector<BarCrossing> crossings = ListBarCrossings(line.points, bars);
    for (double from = -5.0; from < line.Length() + 5.0; from += 3.7) {
      std::string id;
      std::string label;
      const double at = FirstBarCrossing(line.points, bars, from, id, label);
      const BarCrossing* first = FirstCrossingFrom(crossings, from);
      ASSERT_EQ(first ? first->at : 1e18, at) << from;
      if (first) {
        EXPECT_EQ(first->barId, id) << from;
        EXPECT_EQ(first->barLabel, label) << from;
      }
    }
  }
}

TEST(BarCrossing, OnTheRouteToF28OnlyTheBarsFacingItCount) {
  const RouteLine line = KrocLine(kRouteToF28);
  std::string id;
  std::string label;
  // F2's bar lies across the route at 57 m but faces the way it goes.
  const double at = FirstBarCrossing(line.points, KrocBars(), 0, id, label);
  EXPECT_NEAR(at, 829, 1.0);
  EXPECT_EQ(id, "F-28-CAT23");
  EXPECT_EQ(label, "F-28-CAT23(F-28 CAT II/III)");
  EXPECT_EQ(FirstBarCrossing(KrocLine(kRouteAlongF).points, KrocBars(), 0, id, label), 1e18);
}

TEST(BarCrossing, TheNetworksFrameTakesTheBarsAdjustedPoints) {
  StopBar bar = BarAcross("B1", 180, 270);
  // Ten metres east of the nodes, so the checks can tell which points were taken. They replace the
  // nodes only when the network has `esFrame` set and the bar has such points; with an empty list
  // the nodes stay.
  bar.displayPoints = {At(190, -10), At(190, 10)};
  TaxiNetwork network;
  EXPECT_EQ(BarForNetworkGeometry(bar, network).nodes, bar.nodes);
  network.esFrame = true;
  EXPECT_EQ(BarForNetworkGeometry(bar, network).nodes, bar.displayPoints);
  bar.displayPoints.clear();
  EXPECT_EQ(BarForNetworkGeometry(bar, network).nodes, bar.nodes);
}

// ---------------------------------------------------------------- the window

TEST(WindowPlacement, FollowsTheAircraftAndStopsAtTheFirstLitBar) {
  struct Case {
    const char* what;
    FtgWindowDistances distances;
    double along, total, redBarAt;
    bool placed;
    double s0, s1;
    const char* holdBar;
  };
  // Distances are given as rolling, ahead, behind. The window runs from `along` less behind to
  // `along` plus ahead, cut to the route and to the bar: at 100 with 250 and 30 it is 70 to 350,
  // at 900 it is 870 to 1000 because 1150 is past the end. A bar at 60 lies before the start at
  // 70, so the end is raised to 70 and the window is empty.
  const Case cases[] = {
      {"behind 0, ahead 200, 50 m along 1000", {true, 200, 0}, 50, 1000, 1e18, true, 50, 250, ""},
      {"a lit bar at 180 holds it", {true, 200, 0}, 50, 1000, 180, true, 50, 180, "B1"},
      {"a bar beyond the window leaves it", {true, 200, 0}, 50, 1000, 400, true, 50, 250, ""},
      {"behind 30 from 100", {true, 250, 30}, 100, 1000, 1e18, true, 70, 350, ""},
      {"never before the start", {true, 250, 30}, 10, 1000, 1e18, true, 0, 260, ""},
      {"never past the end", {true, 250, 30}, 900, 1000, 1e18, true, 870, 1000, ""},
      {"rolling off: to the end", {false, 250, 30}, 100, 1000, 1e18, true, 70, 1000, ""},
      {"rolling off, a shorter end", {false, 250, 30}, 100, 640, 1e18, true, 70, 640, ""},
      {"rolling off, still held at a bar", {false, 250, 30}, 100, 1000, 700, true, 70, 700, "B1"},
      {"a bar just behind the aircraft holds it at its start", {true, 250, 30}, 100, 1000, 99, true, 70, 99, "B1"},
      {"a bar behind the window's start: empty but held", {true, 250, 30}, 100, 1000, 60, true, 70, 70, "B1"},
      {"0.5 m before the end with nothing behind", {true, 250, 0}, 999.5, 1000, 1e18, false, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // B1 is passed in each case, even with the bar at 1e18, so the empty names expected above show
    // that it is kept only where the bar bounds the window.
    const std::optional<FtgWindow> window = PlaceFtgWindow(c.along, c.total, c.redBarAt, "B1", c.distances);
    ASSERT_EQ(window.has_value(), c.placed) << c.what;
    if (!window) continue;
    EXPECT_DOUBLE_EQ(window->s0, c.s0) << c.what;
    EXPECT_DOUBLE_EQ(window->s1, c.s1) << c.what;
    EXPECT_EQ(window->holdBar, c.holdBar) << c.what;
    EXPECT_EQ(window->holdAt, c.redBarAt) << c.what;
  }
}

TEST(WindowPlacement, SendsAgainOnly5MetresOnOrForANewBar) {
  const std::pair<double, double> sent{100, 350};
  // Both ends moved by 4 m, and by 4.99 m in the next line: not enough. Exactly 5 m at either end
  // is, and so is a change of bar with both ends in place, whether one appears or goes.
  EXPECT_FALSE(FtgWindowMoved(sent, "", {104, 354, "", 1e18}));
  EXPECT_FALSE(FtgWindowMoved(sent, "", {95.01, 345.01, "", 1e18}));
  EXPECT_TRUE(FtgWindowMoved(sent, "", {105, 354, "", 1e18}));
  EXPECT_TRUE(FtgWindowMoved(sent, "", {100, 355, "", 1e18}));
  EXPECT_TRUE(FtgWindowMoved(sent, "", {100, 350, "B1", 350}));
  EXPECT_TRUE(FtgWindowMoved(sent, "B1", {100, 350, "", 1e18}));
  // Never sent: {0, 0} stands for it.
  EXPECT_FALSE(FtgWindowMoved({0, 0}, "", {0, 3, "", 1e18}));
}

TEST(WindowPlacement, TheEndZoneIsTheLastHundredMetresWithin60MetresOfTheRoute) {
  struct Case {
    double along, offset, total;
    bool in;
  };
  // On 1000 m the zone starts at 900, and an offset of 60 is still in. On a short route it is less
  // than a hundred metres: with 150 m in all, 80 is out though only 70 m are left, and 90 is in.
  const Case cases[] = {
      {900, 30, 1000, true},  {900, 60, 1000, true},  {900, 61, 1000, false}, {899, 0, 1000, false},
      {1000, 0, 1000, true},  {80, 0, 150, false},    {90, 0, 150, true},     {0.5, 0, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InFtgEndZone(c.along, c.offset, c.total), c.in) << c.along << " " << c.offset << " " << c.total;
  }
}

TEST(WindowPlacement, TheLogLineNamesTheWindowAndItsBar) {
  // Distances are rounded to whole metres: 50.4 gives 50, 999.6 gives 1000, and ahead is 180.2
  // less 50.4, so 129.8 written as 130.
  EXPECT_EQ(FormatFtgWindowLine("ASA1", "KROC", 50.4, {50.4, 180.2, "B1", 180.2}, 999.6, "B1(Bravo one)"),
            "ftg window ASA1 @ KROC: S=50m win[50,180] ahead=130m total=1000m redbar@180m/B1(Bravo one)");
  // Ahead is counted from the aircraft at 50, not from the window's start at 20, so it is 250. A
  // `holdAt` of 1e18 leaves the bar out of the line.
  EXPECT_EQ(FormatFtgWindowLine("ASA1", "KROC", 50, {20, 300, "", 1e18}, 1000, ""),
            "ftg window ASA1 @ KROC: S=50m win[20,300] ahead=250m total=1000m");
  // A bar beyond the window is named, though it does not hold it.
  EXPECT_EQ(FormatFtgWindowLine("ASA1", "KROC", 50, {20, 300, "", 400}, 1000, "B2"),
            "ftg window ASA1 @ KROC: S=50m win[20,300] ahead=250m total=1000m redbar@400m/B2");
}

TEST(WindowPlacement, RetriesWaitForTheirTimeAndOtherControllersKeepTheirFlights) {
  FtgWindowRetry retry;
  retry.nextTry = 100.0;
  EXPECT_TRUE(IsExpiredOrAbsent(nullptr, 50.0));
  EXPECT_FALSE(IsExpiredOrAbsent(&retry, 99.9));
  EXPECT_TRUE(IsExpiredOrAbsent(&retry, 100.0));

  FtgServerState state;
  state.sessions["ASA1"].by = "KROC_GND";
  state.sessions["ASA2"].by = "KROC_TWR";
  // Indexing alone creates the session, with an empty `by`. That and ASA4, which has no session,
  // both count as not run by another.
  state.sessions["ASA3"];
  EXPECT_TRUE(IsControlledByOther(state, "ASA1", "KROC_TWR"));
  EXPECT_FALSE(IsControlledByOther(state, "ASA2", "KROC_TWR"));
  EXPECT_FALSE(IsControlledByOther(state, "ASA3", "KROC_TWR"));
  EXPECT_FALSE(IsControlledByOther(state, "ASA4", "KROC_TWR"));
}

}  // namespace
