// The raw THL decision on KROC's runway 22: who is armed, what makes the
// runway ahead unsafe, and when traffic on the crossing runway 10/28 does.
#include "automation/thl_prediction.h"

#include <gtest/gtest.h>

#include "automation_fixture.h"

namespace {

constexpr double kKnotsPerMs = 1.0 / 0.514444;

class ThlPrediction : public ::testing::Test {
 protected:
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  const AutomationRunway r10 = KrocDirection("10/28", "10");
  const double windowHalf = r22.halfWidth + ThlEngine{}.sideExt;

  // The decision for the first of `runways` with these aircraft in this order.
  static ThlStateEntry Decide(const std::vector<AutomationRunway>& runways, const std::vector<ThlTarget>& targets,
                              const ThlEngine& params = ThlEngine{}) {
    const TestScene s(runways, targets, params);
    return PredictThlRunway(s.params, s.set, s.scene, 0);
  }
  ThlStateEntry Decide(const std::vector<ThlTarget>& targets, const ThlEngine& params = ThlEngine{}) const {
    return Decide({r22}, targets, params);
  }
  // A slow aircraft lined up on 22 `along` metres down.
  ThlTarget LinedUp(const std::string& callsign, double along, double altitude = kKrocElevationFt) const {
    return ThlTargetOf(TargetOn(callsign, r22, along, 0.0, 0.0, 0.0, altitude));
  }
};

TEST_F(ThlPrediction, TheDepartureNearestTheThresholdIsArmedWithinItsLimits) {
  // Both lined up: the one at −10 m is armed, the one at 200 m the hazard.
  ThlStateEntry d = Decide({LinedUp("AHEAD", 200), LinedUp("DEP", -10)});
  EXPECT_EQ(d, (ThlStateEntry{true, false, "DEP", "AHEAD", d.hazardDistance}));
  EXPECT_NEAR(d.hazardDistance, 200.0, 1e-6);

  const struct {
    double along;
    bool armed;
  } limits[] = {{-40, true}, {-41, false}, {300, true}, {571, true}, {572, false}, {600, false}};
  for (const auto& c : limits) {
    d = Decide({LinedUp("DEP", c.along)});
    EXPECT_EQ(d.armed, c.armed ? "DEP" : "") << c.along;
    EXPECT_FALSE(d.red);
  }
  // Too fast, not aligned, off the runway itself: not lined up.
  EXPECT_EQ(Decide({ThlTargetOf(TargetOn("DEP", r22, 50, 0, 0, 36))}).armed, "");
  EXPECT_EQ(Decide({ThlTargetOf(TargetOn("DEP", r22, 50, 0, 70, 0))}).armed, "");
  EXPECT_EQ(Decide({ThlTargetOf(TargetOn("DEP", r22, 50, 25, 0, 0))}).armed, "");

  // On a 700 m runway the limit is 400 m.
  AutomationRunway shortRunway;
  SetUpRunwayFrame(shortRunway, 50.0, 8.0, 50.0 + 700.0 / kFrameMetresPerDegree, 8.0, 30.0, "36");
  EXPECT_EQ(Decide({shortRunway}, {ThlTargetOf(TargetOn("DEP", shortRunway, 399, 0, 0, 0))}).armed, "DEP");
  EXPECT_EQ(Decide({shortRunway}, {ThlTargetOf(TargetOn("DEP", shortRunway, 401, 0, 0, 0))}).armed, "");
}

TEST_F(ThlPrediction, TrafficInTheStripAheadIsAHazardUnlessItIsAboutToBeClear) {
  const ThlTarget dep = LinedUp("DEP", 0);
  const struct {
    const char* what;
    double along, cross, knots, acceleration, altitude;
    bool red;
    double distance;
  } cases[] = {
      {"lined up 200 m ahead", 200, 0, 0, 0, kKrocElevationFt, true, 200},
      {"20 m ahead: not yet", 20, 0, 0, 0, kKrocElevationFt, false, 0},
      {"rolling at 120 kt, 200 m before depClear", 562, 0, 120, 0, kKrocElevationFt, false, 0},
      {"rolling at 80 kt, 400 m before depClear", 362, 0, 80, 0, kKrocElevationFt, true, 0},
      {"rejecting its take-off at 120 kt", 562, 0, 120, -1, kKrocElevationFt, true, 0},
      {"past depClear and rolling", 900, 0, 120, 0, kKrocElevationFt, false, 0},
      {"standing past depClear", 900, 0, 0, 0, kKrocElevationFt, true, 900},
      {"in the strip beside the runway", 700, 30, 0, 0, kKrocElevationFt, true, 0},
      {"40 ft above the departure", 200, 0, 0, 0, kKrocElevationFt + 40, true, 200},
      {"60 ft above the departure", 200, 0, 0, 0, kKrocElevationFt + 60, false, 0},
      {"beyond the runway's end", 2500, 0, 0, 0, kKrocElevationFt, false, 0},
  };
  for (const auto& c : cases) {
    const ThlTarget other = ThlTargetOf(TargetOn("OTHER", r22, c.along, c.cross, 0, c.knots, c.altitude),
                                        c.acceleration);
    const ThlStateEntry d = Decide({dep, other});
    EXPECT_EQ(d.red, c.red) << c.what;
    EXPECT_EQ(d.hazard, c.red ? "OTHER" : "") << c.what;
    EXPECT_FALSE(d.anticipated) << c.what;
    EXPECT_NEAR(d.hazardDistance, c.distance, 1e-6) << c.what;
  }
  // Of two hazards the nearer to the departure is named.
  EXPECT_EQ(Decide({dep, LinedUp("FAR", 500), LinedUp("NEAR", 300)}).hazard, "NEAR");
}

TEST_F(ThlPrediction, TrafficAboutToEnterTheStripWithinTheHorizonIsAnticipated) {
  const ThlTarget dep = LinedUp("DEP", 0);
  // Taxiing square to the runway from its left at 5 m/s.
  const auto taxiing = [&](double outside) {
    return ThlTargetOf(TargetOn("TAXI", r22, 800, windowHalf + outside, 90, 5.0 * kKnotsPerMs));
  };
  ThlStateEntry d = Decide({dep, taxiing(100)});  // 20 s away
  EXPECT_FALSE(d.red);
  d = Decide({dep, taxiing(50)});  // 10 s away
  EXPECT_EQ(d, (ThlStateEntry{true, true, "DEP", "TAXI", 0.0}));
  ThlEngine patient;
  patient.horizon = 25.0;
  EXPECT_EQ(Decide({dep, taxiing(100)}, patient).hazard, "TAXI");

  // Moving away, or along the runway beside it: never.
  EXPECT_FALSE(Decide({dep, ThlTargetOf(TargetOn("TAXI", r22, 800, windowHalf + 50, -90, 10))}).red);
  EXPECT_FALSE(Decide({dep, ThlTargetOf(TargetOn("TAXI", r22, 800, windowHalf + 50, 0, 10))}).red);
  // Braking to stop before the strip: never gets there.
  EXPECT_FALSE(Decide({dep, ThlTargetOf(TargetOn("TAXI", r22, 800, windowHalf + 50, 90, 5.0 * kKnotsPerMs), -1.0)})
                   .red);
  // Beyond crossNear it is not looked at.
  EXPECT_FALSE(Decide({dep, ThlTargetOf(TargetOn("FAST", r22, 800, 1000, 90, 400))}).red);
}

TEST_F(ThlPrediction, TrafficOnACrossingThlRunwayCountsOnlyWhenItsTimeAtTheCrossingOverlaps) {
  RunwayCrossing crossing;
  ASSERT_TRUE(IntersectTracks(r22, r10, ThlEngine{}.zonePad, crossing));
  const ThlTarget dep = LinedUp("DEP", 0);
  // Lined up on 10, standing on the crossing itself.
  const ThlTarget onCrossing = ThlTargetOf(TargetOn("X10", r10, crossing.sB, 0, 0, 0));

  // Without 10 among the THL runways it is simply in 22's strip ahead.
  EXPECT_EQ(Decide({r22}, {dep, onCrossing}), (ThlStateEntry{true, false, "DEP", "X10", 0.0}));
  // With it, only the crossing windows judge it: it never clears the zone.
  EXPECT_EQ(Decide({r22, r10}, {dep, onCrossing}), (ThlStateEntry{true, true, "DEP", "X10", 0.0}));

  // Rolling along 10 towards the crossing, 1000 m before it at 100 kt: the
  // windows meet.
  const ThlTarget rolling = ThlTargetOf(TargetOn("ROLL", r10, crossing.sB - 1000, 0, 0, 100));
  EXPECT_EQ(Decide({r22, r10}, {dep, rolling}), (ThlStateEntry{true, true, "DEP", "ROLL", 0.0}));
  const TestScene both({r22, r10}, {dep, rolling});
  const PathConflict conflict = PredictPathTiming(both.params, both.set, both.scene, 0, 0.0, kKrocElevationFt);
  EXPECT_EQ(conflict.callsign, "ROLL");
  EXPECT_NEAR(conflict.along, crossing.sA, 1e-9);
  // Rolling away from it, or far off and slow: no overlap.
  EXPECT_FALSE(Decide({r22, r10}, {dep, ThlTargetOf(TargetOn("AWAY", r10, crossing.sB + 300, 0, 0, 100))}).red);
  EXPECT_FALSE(Decide({r22, r10}, {dep, ThlTargetOf(TargetOn("SLOW", r10, crossing.sB - 1500, 0, 0, 10))}).red);
  // A crossing behind the departure does not count.
  EXPECT_FALSE(Decide({r22, r10}, {LinedUp("DEP", crossing.sA + 50), rolling}).red);
}

}  // namespace
