// Where the host puts an aircraft along its scripted track, and what its
// position reports say.
#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/traffic.h"
#include "sim/track.h"

namespace {

// One minute of latitude north of 43N: about one nautical mile.
constexpr double kLat = 43.0, kLon = -77.0, kMinute = 1.0 / 60.0;

// Sets time and place and leaves altitude, heading and speed as TrackPoint defaults them, so a
// case built on this alone checks what SampleTrack works out from the positions.
TrackPoint Point(double t, double lat, double lon) {
  TrackPoint p;
  p.t = t;
  p.lat = lat;
  p.lon = lon;
  return p;
}
// Takes its point by value and hands back the changed copy, so calls nest inside a braced track
// list.
TrackPoint WithAltitude(TrackPoint p, double alt) {
  p.altitudeFt = alt;
  return p;
}
TrackPoint WithMotion(TrackPoint p, double hdg, double gs) {
  p.headingDeg = hdg;
  p.groundSpeedKt = gs;
  return p;
}

// The braces of `expected` fill latitude, longitude, altitude in feet, heading in degrees and
// ground speed in knots, in that order.
struct TrackCase {
  const char* name;
  std::vector<TrackPoint> track;
  double t;
  TrackSample expected;
};

// Test names only: the cases carry their own.
void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.name; }

class TrackSampling : public ::testing::TestWithParam<TrackCase> {};

TEST_P(TrackSampling, GivesPositionAltitudeHeadingAndSpeed) {
  const TrackCase& c = GetParam();
  // Headings are compared as plain numbers: 359.99 would fail against an expected 0, so northbound
  // cases need a result on the 0 side of north.
  const TrackSample s = SampleTrack(c.track, c.t);
  EXPECT_NEAR(s.lat, c.expected.lat, 1e-9);
  EXPECT_NEAR(s.lon, c.expected.lon, 1e-9);
  EXPECT_NEAR(s.altitudeFt, c.expected.altitudeFt, 1e-6);
  EXPECT_NEAR(s.headingDeg, c.expected.headingDeg, 0.05);
  EXPECT_NEAR(s.groundSpeedKt, c.expected.groundSpeedKt, 0.05);
}

// One nautical mile north in 60 s is 60 knots (a minute of arc on the sphere
// the host uses is 1853.2 m, so 60.04).
const std::vector<TrackPoint> kNorth = {WithAltitude(Point(0, kLat, kLon), 500),
                                        Point(60, kLat + kMinute, kLon)};

// The name of a case becomes part of the test's name, so it must be unique here and made of
// letters and digits. Eastbound on the equator is 90 degrees exactly; at 43N the great circle
// between two points of equal latitude sets out slightly north of east, hence 89.99 in the wait
// case. In AltitudeCarriesForward, 90 s is midway between the points at 60 and 120 s, so the
// latitude is 1.5 minutes up, while the altitude stays at the 559 given at 0 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrackSampling,
    ::testing::Values(
        TrackCase{"HalfwayAlongASegment", kNorth, 30, {kLat + kMinute / 2, kLon, 500, 0, 60.04}},
        TrackCase{"WaitsAtTheFirstPointBeforeIt",
                  {Point(10, kLat, kLon), Point(70, kLat + kMinute, kLon)}, 5, {kLat, kLon, 0, 0, 0}},
        TrackCase{"StopsAtTheLastPointKeepingItsHeading", kNorth, 100, {kLat + kMinute, kLon, 500, 0, 0}},
        TrackCase{"GivenHeadingAndSpeedHoldForTheirSegment",
                  {WithMotion(Point(0, kLat, kLon), 270, 3), Point(60, kLat + kMinute, kLon)}, 30,
                  {kLat + kMinute / 2, kLon, 0, 270, 3}},
        TrackCase{"EastboundHeadsEast",
                  {Point(0, 0, 10), Point(60, 0, 10 + kMinute)}, 30, {0, 10 + kMinute / 2, 0, 90, 60.04}},
        TrackCase{"AWaitKeepsTheHeadingOfTheLastMovement",
                  {Point(0, kLat, kLon), Point(60, kLat, kLon + kMinute), Point(120, kLat, kLon + kMinute)},
                  90, {kLat, kLon + kMinute, 0, 89.99, 0}},
        TrackCase{"AWaitBeforeAnyMovementTakesTheComingHeading",
                  {Point(0, kLat, kLon), Point(30, kLat, kLon), Point(90, kLat - kMinute, kLon)}, 10,
                  {kLat, kLon, 0, 180, 0}},
        TrackCase{"AltitudeIsInterpolatedBetweenGivenOnes",
                  {WithAltitude(Point(0, kLat, kLon), 3000), WithAltitude(Point(60, kLat + kMinute, kLon), 1000)},
                  30, {kLat + kMinute / 2, kLon, 2000, 0, 60.04}},
        TrackCase{"AltitudeCarriesForward",
                  {WithAltitude(Point(0, kLat, kLon), 559), Point(60, kLat + kMinute, kLon),
                   Point(120, kLat + 2 * kMinute, kLon)},
                  90, {kLat + 1.5 * kMinute, kLon, 559, 0, 60.04}},
        TrackCase{"NoAltitudeBeforeTheFirstGivenOne",
                  {Point(0, kLat, kLon), WithAltitude(Point(60, kLat + kMinute, kLon), 1000)}, 30,
                  {kLat + kMinute / 2, kLon, 0, 0, 60.04}},
        TrackCase{"ASinglePointIsAParkedAircraft", {WithAltitude(Point(0, kLat, kLon), 559)}, 42,
                  {kLat, kLon, 559, 0, 0}}),
    [](const ::testing::TestParamInfo<TrackCase>& info) { return std::string(info.param.name); });

// Position reports: once per period from the moment the aircraft appears, so
// the host reports where it was then and how old that is.
TrafficSpec Aircraft(const std::string& callsign, double appearAt, double disappearAt) {
  TrafficSpec spec;
  spec.callsign = callsign;
  spec.appearAt = appearAt;
  spec.disappearAt = disappearAt;
  // Moves a tenth of a minute of latitude each second, so reports 0.1 s apart differ by about
  // 0.00017 degrees, far above the 1e-9 tolerance. From 10 s on it stands still, so later report
  // times can't be told apart by latitude.
  spec.track = {Point(0, kLat, kLon), Point(10, kLat + kMinute, kLon)};
  return spec;
}

// `reportedAt` and `received` are not looked at when `visible` is false; such cases put 0 there.
struct ReportCase {
  const char* name;
  double appearAt;
  double period;
  double now;
  bool visible;
  double reportedAt;  // track time of the reported position
  int received;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReportCase.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class TrafficReports : public ::testing::TestWithParam<ReportCase> {};

TEST_P(TrafficReports, ReportOncePerPeriodFromAppearance) {
  const ReportCase& c = GetParam();
  const std::vector<TrafficSpec> specs = {Aircraft("ASA1", c.appearAt, 20)};
  Traffic traffic(specs, c.period);
  // One jump from the start to `now`: the reports due in between must come from the clock, not
  // from the number of calls.
  traffic.AdvanceTo(c.now);
  // Stops the test on a mismatch, as the position checks below make sense only for an aircraft
  // that has reported.
  ASSERT_EQ(traffic.target(0).visible, c.visible);
  EXPECT_EQ(traffic.FirstVisible().has_value(), c.visible);
  if (!c.visible) return;
  EXPECT_NEAR(traffic.position(0).lat, SampleTrack(specs[0].track, c.reportedAt).lat, 1e-9);
  EXPECT_EQ(traffic.position(0).receivedSeconds, c.received);
}

// Appearance counts from its exact second, and at `disappearAt` the aircraft is already gone. With
// appearance at 0.5 and a period of 1, reports fall at 0.5, 1.5 and 2.5; the next, at 3.5, is
// after 3.2. With a period of 5, the report of 5.0 is 4.9 s old at 9.9, which gives 4.
// TenthsAddUpToWholeReports guards against rounding: in doubles 0.3 / 0.1 comes out just under 3,
// and rounding that down would leave the report of 0.2 in place.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrafficReports,
    ::testing::Values(ReportCase{"NotYetThere", 2.0, 1.0, 1.9, false, 0, 0},
                      ReportCase{"FirstReportWhenItAppears", 2.0, 1.0, 2.0, true, 2.0, 0},
                      ReportCase{"ReportsAreAPeriodApart", 0.5, 1.0, 3.2, true, 2.5, 0},
                      ReportCase{"ReceivedIsTheAgeInWholeSeconds", 0.0, 5.0, 9.9, true, 5.0, 4},
                      ReportCase{"TenthsAddUpToWholeReports", 0.0, 0.1, 0.3, true, 0.3, 0},
                      ReportCase{"GoneAtDisappearAt", 0.0, 1.0, 20.0, false, 0, 0}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST(TrafficRecords, GroundStateFollowsItsChangesAndHandlesAreChecked) {
  std::vector<TrafficSpec> specs = {Aircraft("ASA1", 0, 20), Aircraft("ASA2", 0, 20)};
  specs[0].hasFlightPlan = true;
  specs[0].flightPlan.groundState = "";
  // A change counts from its own second on: at 1.0 the state is already PUSH, and 4.5 is past the
  // change at 4.0.
  specs[0].groundStates = {{1.0, "PUSH"}, {4.0, "TAXI"}};
  Traffic traffic(specs, 1.0);

  traffic.AdvanceTo(0.5);
  EXPECT_EQ(traffic.flightPlan(0).groundState, "");
  traffic.AdvanceTo(1.0);
  EXPECT_EQ(traffic.flightPlan(0).groundState, "PUSH");
  traffic.AdvanceTo(4.5);
  EXPECT_EQ(traffic.flightPlan(0).groundState, "TAXI");

  // A handle is good only for the record it points at.
  EXPECT_EQ(traffic.TargetIndex(&traffic.target(1)), std::optional<std::size_t>(1));
  EXPECT_EQ(traffic.FlightPlanIndex(&traffic.flightPlan(0)), std::optional<std::size_t>(0));
  EXPECT_FALSE(traffic.FlightPlanIndex(&traffic.flightPlan(1)));  // ASA2 files no plan
  // A real address inside the traffic, but of a position record, so it must not pass for a target.
  EXPECT_FALSE(traffic.TargetIndex(&traffic.position(0)));
  // One byte into a genuine target: the address has to match the start of the record, not merely
  // fall within it.
  EXPECT_FALSE(traffic.TargetIndex(reinterpret_cast<const char*>(&traffic.target(0)) + 1));
  EXPECT_FALSE(traffic.TargetIndex(nullptr));
  // The same address gave a valid handle before; visibility is part of the check, so a handle kept
  // from earlier stops working once its aircraft has left.
  traffic.AdvanceTo(20.0);
  EXPECT_FALSE(traffic.TargetIndex(&traffic.target(0)));  // gone from the scope
}

// A script step takes an aircraft off the scope and puts it back: while off
// it is invisible and reports nothing; back, it reports at once where it is
// then, within its own appearance window only.
TEST(TrafficRecords, AnAircraftHeldOffTheScopeComesBackWithAFreshReport) {
  const std::vector<TrafficSpec> specs = {Aircraft("ASA1", 0, 20), Aircraft("ASA2", 0, 20)};
  Traffic traffic(specs, 1.0);
  traffic.AdvanceTo(1.0);
  // The hold goes by callsign and takes effect at the next AdvanceTo; ASA2, with the same track
  // and times, shows that others are untouched.
  traffic.HoldOffScope("ASA1", true);
  EXPECT_TRUE(traffic.target(0).visible) << "until the next advance";
  traffic.AdvanceTo(1.5);
  EXPECT_FALSE(traffic.target(0).visible);
  EXPECT_TRUE(traffic.target(1).visible);
  EXPECT_EQ(traffic.FindVisible("ASA1"), std::nullopt);

  traffic.AdvanceTo(7.2);
  traffic.HoldOffScope("ASA1", false);
  // AdvanceTo returns the indices of the aircraft that reported. No whole second lies between 7.2
  // and 7.4, so index 0 is in the list because of its return, not because a period ran out.
  const std::vector<std::size_t> reported = traffic.AdvanceTo(7.4);
  ASSERT_TRUE(traffic.target(0).visible);
  EXPECT_NE(std::find(reported.begin(), reported.end(), 0u), reported.end());
  // The report keeps to the rhythm counted from appearance: at 7.4 the latest due time is 7.0,
  // although the aircraft was still held then. Its age of 0.4 s gives 0 whole seconds.
  EXPECT_NEAR(traffic.position(0).lat, SampleTrack(specs[0].track, 7.0).lat, 1e-9);
  EXPECT_EQ(traffic.position(0).receivedSeconds, 0);

  // Releasing the hold does not extend the window: 20 is the `disappearAt` given above.
  traffic.AdvanceTo(20.0);
  EXPECT_FALSE(traffic.target(0).visible) << "not beyond its disappearAt";
}

}  // namespace
