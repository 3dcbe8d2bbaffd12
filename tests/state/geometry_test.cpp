// The geometry helpers against values worked out by hand on the flat earth
// (one degree = 111320 m; at the equator the longitude scale is 1).
#include "state/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "state_fixture.h"

namespace {

// PointAlongPath and ProjectOntoPolyline give their bearings in radians, clockwise from north, so
// a path running east is pi/2. The fields and functions with Deg or Degrees in their name are
// checked against 90 instead.
constexpr double kHalfPi = 3.141592653589793 / 2;
constexpr double kMilli = 0.001 * 111320;  // 111.32 m: one thousandth of a degree

TEST(Distances, FollowTheFlatEarthWithTheirReferenceLatitude) {
  EXPECT_NEAR(FlatDistanceMetres(0, 0, 0.003, 0.004), 5 * kMilli, 1e-9);  // a 3-4-5 triangle
  // The cosine of 60 degrees is one half, so 0.001 degree of longitude is 55.66 m here instead of
  // 111.32 m.
  EXPECT_NEAR(FlatDistanceMetres(60, 0, 60, 0.001), kMilli * std::cos(60 * kPiP1 / 180), 1e-9);
  // DistanceMetres scales east by the first point's latitude.
  EXPECT_NEAR(DistanceMetres({60, 0}, {60, 0.001}), kMilli * std::cos(60 * kPiP2 / 180), 1e-9);
  EXPECT_NEAR(DistanceMetres({0, 0}, {0.003, 0.004}), 5 * kMilli, 1e-9);
  // One leg runs east along the equator and one runs due north, so the longitude scale shortens
  // neither and the sum is 222.64 m.
  const std::vector<LatLon> corner = {{0, 0}, {0, 0.001}, {0.001, 0.001}};
  EXPECT_NEAR(LineLengthMetres(corner), 2 * kMilli, 1e-9);
  EXPECT_NEAR(RouteLengthMetres(corner), 2 * kMilli, 1e-9);
  // A single point or an empty path has no leg to add up, so the length is exactly zero.
  EXPECT_EQ(LineLengthMetres({{1, 1}}), 0.0);
  EXPECT_EQ(RouteLengthMetres({}), 0.0);
}

// Differences are folded into 0 to 180 and do not depend on the order of the arguments: 350 and 10
// lie 340 apart one way, which gives 20. Bearings stay positive, so west is 270 and not -90, and a
// target equal to the start gives 0.
TEST(Angles, DifferenceAndBearing) {
  struct Case {
    double a, b, difference;
  } differences[] = {{350, 10, 20}, {10, 350, 20}, {0, 540, 180}, {90, 90, 0}, {-90, 90, 180}};
  for (const Case& c : differences) EXPECT_DOUBLE_EQ(AngleDifference(c.a, c.b), c.difference) << c.a << " " << c.b;

  struct Bearing {
    double lat, lon, degrees;
  } bearings[] = {{0.001, 0, 0}, {0, 0.001, 90}, {-0.001, 0, 180}, {0, -0.001, 270}, {0, 0, 0}};
  for (const Bearing& b : bearings) EXPECT_NEAR(BearingDegrees(0, 0, b.lat, b.lon), b.degrees, 1e-9);
}

// The distance is clamped to the path at both ends, and the return value is false only where no
// direction can be found. A caller must check it before using the point. The bearing pointer may
// be left out.
TEST(PointAlongPath, WalksClampsAndSkipsDegenerateSegments) {
  const std::vector<LatLon> east = {{0, 0}, {0, 0.001}};
  LatLon p;
  double bearing = 0;
  // Half of the 111.32 m segment is 55.66 m, which lands on longitude 0.0005.
  ASSERT_TRUE(PointAlongPath(east, kMilli / 2, p, &bearing));
  EXPECT_NEAR(p.lon, 0.0005, 1e-12);
  EXPECT_NEAR(bearing, kHalfPi, 1e-12);
  ASSERT_TRUE(PointAlongPath(east, -5, p));
  EXPECT_EQ(p, (LatLon{0, 0}));
  ASSERT_TRUE(PointAlongPath(east, 1000, p));
  EXPECT_EQ(p, (LatLon{0, 0.001}));

  // A degenerate segment in the middle is passed over.
  ASSERT_TRUE(PointAlongPath({{0, 0}, {0, 0}, {0, 0.001}}, kMilli / 2, p));
  EXPECT_NEAR(p.lon, 0.0005, 1e-12);

  // A degenerate last segment still gives the path's end beyond it, facing
  // along the last segment that has a direction.
  ASSERT_TRUE(PointAlongPath({{0, 0}, {0, 0.001}, {0, 0.001}}, 500, p, &bearing));
  EXPECT_EQ(p, (LatLon{0, 0.001}));
  EXPECT_NEAR(bearing, kHalfPi, 1e-12);

  // Coinciding points have no segment with a direction, and a lone point has no segment at all, so
  // both fail, the latter even at distance 0.
  EXPECT_FALSE(PointAlongPath({{0, 0}, {0, 0}}, 1, p));
  EXPECT_FALSE(PointAlongPath({{0, 0}}, 0, p));
}

TEST(ProjectOntoPolyline, FootAlongCrossAndBearing) {
  double cross = -1;
  LatLon foot;
  double bearing = 0;
  // The point lies 0.0001 degree north of the middle of the line. Its foot is therefore (0,
  // 0.001), 111.32 m along, and it stands 11.132 m off the line.
  const double along = ProjectOntoPolyline({{0, 0}, {0, 0.002}}, {0.0001, 0.001}, &cross, &foot, &bearing);
  EXPECT_NEAR(along, kMilli, 1e-9);
  EXPECT_NEAR(cross, 0.1 * kMilli, 1e-9);
  EXPECT_NEAR(foot.lat, 0, 1e-12);
  EXPECT_NEAR(foot.lon, 0.001, 1e-12);
  EXPECT_NEAR(bearing, kHalfPi, 1e-12);
}

// The return value -1 cannot be mistaken for a distance along the line. The outputs are preset to
// 7 and {1, 2} to show that they keep their old values, so a caller must test the result first.
TEST(ProjectOntoPolyline, OnePointLeavesTheOutputsAlone) {
  double cross = 7;
  LatLon foot{1, 2};
  EXPECT_EQ(ProjectOntoPolyline({{0, 0}}, {0, 0}, &cross, &foot), -1.0);
  EXPECT_EQ(cross, 7);
  EXPECT_EQ(foot, (LatLon{1, 2}));
}

TEST(ProjectOntoPolyline, ATieKeepsTheEarlierSegment) {
  // A square around the point: north side, east side, south side, all 111.32 m away.
  const std::vector<LatLon> square = {{0.001, -0.001}, {0.001, 0.001}, {-0.001, 0.001}, {-0.001, -0.001}};
  LatLon foot;
  double bearing = 0;
  // All three sides are equally near, so only the order of the list decides: the north side comes
  // first and runs east. Letting an equal distance replace the best one would give the south side.
  // The cross distance is passed as null because that output is optional.
  ProjectOntoPolyline(square, {0, 0}, nullptr, &foot, &bearing);
  EXPECT_NEAR(foot.lat, 0.001, 1e-12);  // on the north side
  EXPECT_NEAR(foot.lon, 0, 1e-12);
  EXPECT_NEAR(bearing, kHalfPi, 1e-12);
}

TEST(DistanceToSegment, DistanceAndUnitDirection) {
  double east = 0;
  double north = 0;
  EXPECT_NEAR(DistanceToSegment({0.0001, 0.001}, {0, 0}, {0, 0.002}, &east, &north), 0.1 * kMilli, 1e-9);
  EXPECT_NEAR(east, 1, 1e-12);
  EXPECT_NEAR(north, 0, 1e-12);
  // With both ends equal, the result is the plain distance to that point. The direction is
  // overwritten with zeros, which shows because east still held 1 from the call before.
  EXPECT_NEAR(DistanceToSegment({0.001, 0}, {0, 0}, {0, 0}, &east, &north), kMilli, 1e-9);
  EXPECT_EQ(east, 0);
  EXPECT_EQ(north, 0);
}

TEST(ProjectOntoLine, AlongAcrossStartAndEnd) {
  const std::vector<LatLon> line = {{0, 0}, {0, 0.001}};
  // The point is level with the middle of the line and 0.0001 degree north of it, so it is 55.66 m
  // along and 11.132 m across. beyondEndM is signed: it is negative until the end of the line has
  // been passed.
  const LineProjection r = ProjectOntoLine(line, 0.0001, 0.0005);
  EXPECT_NEAR(r.crossM, 0.1 * kMilli, 1e-9);
  EXPECT_NEAR(r.alongM, kMilli / 2, 1e-9);
  EXPECT_NEAR(r.lengthM, kMilli, 1e-9);
  EXPECT_NEAR(r.segmentBearingDeg, 90, 1e-9);
  EXPECT_TRUE(r.hasStartBearing);
  EXPECT_NEAR(r.startBearingDeg, 90, 1e-9);
  EXPECT_NEAR(r.beyondEndM, -kMilli / 2, 1e-9);  // before the end
  EXPECT_NEAR(r.endLateralM, 0.1 * kMilli, 1e-9);

  // Longitude 0.0012 is 0.0002 degree past the end, which makes 22.264 m beyond it.
  const LineProjection past = ProjectOntoLine(line, 0, 0.0012);
  EXPECT_NEAR(past.beyondEndM, 0.2 * kMilli, 1e-9);
  EXPECT_NEAR(past.endLateralM, 0, 1e-9);
}

TEST(ProjectOntoLine, ALineShorterThanOneMetreHasNoDirection) {
  // The line is only about 0.11 m long. Without a direction there is no split into beyond and
  // sideways: beyondEndM becomes the straight distance to the last point, here 111.32 m, and
  // endLateralM is 0.
  const LineProjection r = ProjectOntoLine({{0, 0}, {0, 0.000001}}, 0.001, 0.000001);
  EXPECT_FALSE(r.hasStartBearing);
  EXPECT_NEAR(r.beyondEndM, kMilli, 1e-9);
  EXPECT_EQ(r.endLateralM, 0.0);
  // With no segment to project on, the distances are 1e18, so a check for being within some limit
  // fails without a special case.
  const LineProjection none = ProjectOntoLine({{0, 0}}, 1, 1);
  EXPECT_EQ(none.crossM, 1e18);
  EXPECT_EQ(none.endLateralM, 1e18);
}

TEST(NearerPathEnd, ComparesBothEndsWithTheOtherPath) {
  const std::vector<LatLon> other = {{0, 0.01}, {0, 0.02}};
  // True means that the first point of the first path is the nearer end: 0.009 is 0.001 degree
  // from the other path, while 0 is 0.01 away. Reversing the path reverses the answer.
  EXPECT_TRUE(NearerPathEnd({{0, 0.009}, {0, 0}}, other));
  EXPECT_FALSE(NearerPathEnd({{0, 0}, {0, 0.009}}, other));
  EXPECT_TRUE(NearerPathEnd({{0, 0.021}, {0, 0.03}}, other));  // near the other's last point
}

TEST(NearestNamedPoint, RadiusIsInclusiveAndTheLaterTieWins) {
  EXPECT_EQ(NearestNamedPoint(0, 0, {}, 1000), "");
  EXPECT_EQ(NearestNamedPoint(0, 0, {{"FAR", {1, 1}}}, 1000), "");
  const double radius = 0.001 * 111320;
  // The point lies exactly on the radius, so a strict comparison would return an empty name.
  EXPECT_EQ(NearestNamedPoint(0, 0, {{"EDGE", {0.001, 0}}}, radius), "EDGE");
  // A and B are both 111.32 m away and C is twice as far. B comes after A and wins, so an equal
  // distance must replace the best one found so far.
  EXPECT_EQ(NearestNamedPoint(0, 0, {{"A", {0.001, 0}}, {"B", {-0.001, 0}}, {"C", {0.002, 0}}}, 1000), "B");
}

TEST(AirportReferences, RunwaysThenBarNodesThenPositions) {
  ResetSharedState();
  std::lock_guard<std::mutex> lock(stateMutex);
  // A runway counts by the middle between its two ends: 50 and 50.002 give 50.001, 8 and 8.004
  // give 8.002.
  runwayGeometries.push_back({"EDDF", "07C/25C", {50, 8}, {50.002, 8.004}});
  barTable.push_back(MakeBar("EDDM", "B1", {}));
  airportPositions["EDDK"] = {50.8, 7.1};
  const std::vector<AirportReference> refs = CollectAirportReferencePoints();
  // One runway, one bar and one position make four entries because the bar contributes two, at
  // places 1 and 2.
  ASSERT_EQ(refs.size(), 4u);
  EXPECT_EQ(refs[0].icao, "EDDF");
  EXPECT_NEAR(refs[0].point.lat, 50.001, 1e-12);
  EXPECT_NEAR(refs[0].point.lon, 8.002, 1e-12);
  EXPECT_EQ(refs[1].icao, "EDDM");
  EXPECT_EQ(refs[3].icao, "EDDK");
  barTable.clear();
  runwayGeometries.clear();
  airportPositions.clear();
}

TEST(AirportReferences, NearestAirportWithin15Kilometres) {
  ResetSharedState();
  {
    // The block releases the lock before FindNearestAirport is called. stateMutex is not
    // recursive, so a thread holding it must not lock it again.
    std::lock_guard<std::mutex> lock(stateMutex);
    airportPositions["EDDF"] = {50.0333, 8.5706};
  }
  EXPECT_EQ(FindNearestAirport(50.1, 8.5706), "EDDF");  // 7.5 km north
  EXPECT_EQ(FindNearestAirport(50.2, 8.5706), "");      // 18.6 km north
  ResetSharedState();
}

TEST(BarHelpers, EffectivePointsRunwaysAndLeadOnState) {
  StopBar bar = MakeBar("EDDF", "B1", {"25C", "07C"});
  // Comparing addresses proves that the helper returns a reference to the bar's own list and not a
  // copy. The result is therefore valid only as long as the bar is.
  EXPECT_EQ(&EffectiveBarPoints(bar), &bar.nodes);
  bar.displayPoints = {{1, 1}, {2, 2}};
  EXPECT_EQ(&EffectiveBarPoints(bar), &bar.displayPoints);
  LeadOnLine line;
  line.airport = "EDDF";
  line.id = "L1";
  line.lights = {{1, 1}};
  EXPECT_EQ(&EffectiveLinePoints(line), &line.lights);

  const std::vector<StopBar> bars = {bar, MakeBar("EDDF", "B2", {"25C", "18"}), MakeBar("EDDM", "B3", {"26L"})};
  // 25C is named by two bars but listed once, the names are sorted as text, and 26L is left out
  // because its bar belongs to EDDM.
  EXPECT_EQ(ListAirportBarRunways(bars, "EDDF"), (std::vector<std::string>{"07C", "18", "25C"}));

  // The separator and the runway are joined at run time: in one literal, the hex escape would also
  // swallow the digits and the C of 25C.
  const std::string runwayKey = std::string("EDDF\x1F") + "25C";
  const std::string lineKey = std::string("EDDF\x1F") + "L1";
  EXPECT_TRUE(IsLeadOnLineOn(line, nullptr, {}, {}));
  EXPECT_TRUE(IsLeadOnLineOn(line, &bar, {}, {}));                      // nobody holds the runway
  EXPECT_FALSE(IsLeadOnLineOn(line, &bar, {{runwayKey, "EDDF_TWR"}}, {}));  // held: the service decides
  EXPECT_TRUE(IsLeadOnLineOn(line, &bar, {{runwayKey, "EDDF_TWR"}}, {{lineKey, true}}));
  line.evalOn = true;
  EXPECT_TRUE(IsLeadOnLineOn(line, &bar, {{runwayKey, "EDDF_TWR"}}, {}));
}

}  // namespace

namespace {

TEST(AlignmentOffset, IsTheShiftOfTheMeansAndZeroWithoutAlignedPoints) {
  StopBar bar;
  bar.nodes = {{50.0, 8.0}, {50.0002, 8.0004}};
  EXPECT_EQ(AlignmentOffset(bar), (LatLon{0.0, 0.0}));
  // Three aligned points against two authored ones: the means are compared.
  bar.displayPoints = {{50.0001, 8.0001}, {50.0002, 8.0003}, {50.0003, 8.0005}};
  // The authored points average (50.0001, 8.0002) and the aligned ones (50.0002, 8.0003).
  // Comparing means needs no pairing of points, so the two lists may differ in length.
  const LatLon offset = AlignmentOffset(bar);
  EXPECT_NEAR(offset.lat, 0.0001, 1e-12);
  EXPECT_NEAR(offset.lon, 0.0001, 1e-12);
  // An empty list has no mean, so a missing side on either hand gives a zero shift.
  bar.nodes.clear();
  EXPECT_EQ(AlignmentOffset(bar), (LatLon{0.0, 0.0}));
}

}  // namespace
