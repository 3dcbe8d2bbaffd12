// Tracks of the traffic and the kinematics the engines judge it by.
#include "automation/kinematics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "automation/traffic_tracks.h"
#include "automation_fixture.h"

namespace {

TrafficTarget Sample(double t, double knots, double altitudeFt = 0.0) {
  TrafficTarget s;
  s.callsign = "DLH1";
  s.sampledAt = t;
  s.groundSpeedKt = knots;
  s.altitudeFt = altitudeFt;
  return s;
}

TEST(TrafficTracks, AccelerationAndAltitudeRateComeFromTheHistoryWindow) {
  TrafficTrack track;
  EXPECT_FALSE(track.seen);
  UpdateTrackHistory(track, Sample(0, 100), 6.0);
  EXPECT_TRUE(track.seen);
  EXPECT_EQ(track.acceleration, 0.0);
  EXPECT_EQ(track.altitudeRate, 0.0);
  UpdateTrackHistory(track, Sample(1, 110), 6.0);
  EXPECT_NEAR(track.acceleration, 5.14444, 1e-9);

  // 6000 ft in 30 s is 200 ft/s, clamped to 100; a descent likewise.
  TrafficTrack climb;
  UpdateTrackHistory(climb, Sample(0, 150, 0), 60.0);
  UpdateTrackHistory(climb, Sample(30, 150, 6000), 60.0);
  EXPECT_EQ(climb.altitudeRate, 100.0);
  UpdateTrackHistory(climb, Sample(31, 150, -9000), 1.0);
  EXPECT_EQ(climb.altitudeRate, -100.0);

  // An entry exactly at the window's edge stays; one beyond it goes.
  TrafficTrack window;
  for (double t : {0.0, 3.0, 6.0}) UpdateTrackHistory(window, Sample(t, t), 6.0);
  EXPECT_EQ(window.speedHistory.size(), 3u);
  UpdateTrackHistory(window, Sample(6.5, 6.5), 6.0);
  EXPECT_EQ(window.speedHistory.size(), 3u);
  EXPECT_EQ(window.speedHistory.front().first, 3.0);

  // Two samples at one time give no rate rather than a division by zero.
  TrafficTrack same;
  UpdateTrackHistory(same, Sample(4, 10), 6.0);
  UpdateTrackHistory(same, Sample(4, 30), 6.0);
  EXPECT_EQ(same.acceleration, 0.0);
}

TEST(TrafficTracks, OnlyFiniteTargetsAreMeasured) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  TrafficTarget ok = Sample(1, 10);
  EXPECT_TRUE(HasFiniteKinematics(ok));
  for (int field = 0; field < 5; ++field) {
    for (double bad : {nan, inf, -inf}) {
      TrafficTarget t = ok;
      double* values[] = {&t.position.lat, &t.position.lon, &t.groundSpeedKt, &t.headingDeg, &t.altitudeFt};
      *values[field] = bad;
      EXPECT_FALSE(HasFiniteKinematics(t)) << field << " " << bad;
    }
  }
}

TEST(Kinematics, TimeToCoverUnderConstantAcceleration) {
  const struct {
    double d, v, a, seconds;
  } cases[] = {
      {100, 10, 0, 10},
      {100, 0.1, 0, 100 / 0.3},  // a creeping target counts as 0.3 m/s
      {100, 10, -1, kNever},     // stops after 50 m
      {0, 10, 0, 0},
      {-5, 10, 0, 0},
      {100, 0, 0, kNever},       // stands still: never, not 333 s
      {100, -2, 0, kNever},
      {50, 10, -1, 10},          // stops exactly there
      {100, 0, 2, 10},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(TimeToCover(c.d, c.v, c.a), c.seconds, 1e-9) << c.d << " " << c.v << " " << c.a;
  }
}

TEST(Kinematics, CappedTravelTimeAcceleratesToTheCapThenHoldsIt) {
  EXPECT_NEAR(CappedTravelTime(1000, 0, 2.8, 90), std::sqrt(5600.0) / 2.8, 1e-9);  // 26.7 s
  EXPECT_NEAR(CappedTravelTime(3000, 0, 2.8, 90), (3000 - 8100 / 5.6) / 90 + 90 / 2.8, 1e-9);  // 49.4 s
  EXPECT_EQ(CappedTravelTime(0, 50, 2.8, 90), 0.0);
  EXPECT_NEAR(CappedTravelTime(900, 100, 2.8, 90), 10.0, 1e-9);  // already at the cap
  EXPECT_NEAR(CappedTravelTime(10, 0, -3, 90), std::sqrt(2 * 0.1 * 10) / 0.1, 1e-9);  // at least 0.1 m/s²
}

TEST(Kinematics, CrossingRunwaysMeetWhereTheirCentreLinesCross) {
  // Two 3 km runways crossing at their middles at 90°.
  AutomationRunway a, b;
  const double cosLat = std::cos(50.0 * kDegToRad);
  SetUpRunwayFrame(a, 50.0, 8.0, 50.0 + 3000.0 / kFrameMetresPerDegree, 8.0, 45.0, "36");
  SetUpRunwayFrame(b, 50.0 + 1500.0 / kFrameMetresPerDegree, 8.0 - 1500.0 / (kFrameMetresPerDegree * cosLat),
                   50.0 + 1500.0 / kFrameMetresPerDegree, 8.0 + 1500.0 / (kFrameMetresPerDegree * cosLat), 45.0, "09");
  RunwayCrossing c;
  ASSERT_TRUE(IntersectTracks(a, b, 40.0, c));
  EXPECT_NEAR(c.sA, 1500.0, 0.5);
  EXPECT_NEAR(c.sB, 1500.0, 0.5);
  EXPECT_NEAR(c.zoneA, 73.75, 1e-6);
  EXPECT_NEAR(c.zoneB, 73.75, 1e-6);

  // KROC: 10/28 crosses 22 a few hundred metres from 22's threshold.
  ASSERT_TRUE(IntersectTracks(KrocDirection("04/22", "22"), KrocDirection("10/28", "10"), 40.0, c));
  EXPECT_GT(c.sA, 200.0);
  EXPECT_LT(c.sA, 600.0);

  // Within about ten degrees of parallel, wherever they lie: never.
  AutomationRunway skew;
  SetUpRunwayFrame(skew, 50.0, 8.0 + 0.001, 50.0 + 3000.0 / kFrameMetresPerDegree,
                   8.0 + 0.001 - 400.0 / (kFrameMetresPerDegree * cosLat), 45.0, "35");
  EXPECT_FALSE(IntersectTracks(a, skew, 40.0, c));
  // Wholly on one side of the other's extended centre line: no crossing.
  AutomationRunway beside;
  SetUpRunwayFrame(beside, 50.0, 8.01, 50.0, 8.03, 45.0, "09");
  EXPECT_FALSE(IntersectTracks(a, beside, 40.0, c));
}

}  // namespace
