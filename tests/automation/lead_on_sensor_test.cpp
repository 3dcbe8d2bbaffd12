// The lead-on sensor's labels and its choice of subject, on a bar at the
// origin whose traffic waits to its east (face 90).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "automation/lead_on_sensor.h"
#include "local_frame.h"

namespace {

BarSummary EastFacingBar() {
  BarSummary bar;
  bar.id = "B1";
  bar.centre = At(0, 0);
  // With face 90 the waiting side is east, so in the cases below a positive east coordinate is in
  // front of the bar and a heading of 270 points at it.
  bar.face = 90.0;
  return bar;
}

// An aircraft with a flight plan at (east, north), heading and speed.
BarTarget Aircraft(const std::string& callsign, double east, double north, double heading, double knots) {
  BarTarget t;
  t.callsign = callsign;
  t.position = At(east, north);
  t.headingDeg = heading;
  t.groundSpeedKt = knots;
  // Without a plan the aircraft would be labelled for that alone, and no other test could be
  // reached. No old sample is set either, so closing in is judged by heading unless a case adds
  // one.
  t.hasFlightPlan = true;
  return t;
}

struct LabelCase {
  const char* name;
  BarTarget target;
  const char* label;
};

TEST(ClassifyBarTraffic, LabelsEachAircraftByTheFirstTestThatApplies) {
  BarTarget noPlan = Aircraft("A", 50, 0, 270, 0);
  noPlan.hasFlightPlan = false;
  BarTarget closing = Aircraft("A", 200, 0, 0, 10);  // heading away from the bar, yet nearer than 8 s ago
  // 250 m then and 200 m now make it 50 m nearer, which outweighs a heading of 0 that would pass
  // the bar by.
  closing.hasOldSample = true;
  closing.oldPosition = At(250, 0);
  closing.oldSampleAgeSec = 8.0;
  // A copy in which the old position alone differs: 190 m then and 200 m now, so the distance has
  // grown.
  BarTarget opening = closing;
  opening.oldPosition = At(190, 0);
  BarTarget lost = Aircraft("A", 0, 0, 270, 0);
  // Comparisons with a value that is not a number come out false, so a plain check for being
  // farther than reach would let this aircraft through. It must still end as out of reach.
  lost.position.lat = std::numeric_limits<double>::quiet_NaN();
  // The speed limit itself is allowed: 45 kt is still at the bar, 46 is rolling. Close to the
  // centre the side is not judged, so 1.5 m behind still counts as at the bar while 3 m behind is
  // the wrong side.
  const LabelCase cases[] = {
      {"no flight plan", noPlan, kLabelNoFlightPlan},
      {"faster than maxGs", Aircraft("A", 50, 0, 270, 46), kLabelRolling},
      {"exactly at maxGs", Aircraft("A", 50, 0, 270, 45), kLabelAtBar},
      {"beyond reach", Aircraft("A", 401, 0, 270, 10), kLabelOutOfReach},
      {"behind the bar", Aircraft("A", -50, 0, 270, 0), kLabelWrongSide},
      {"at the bar, 1 kt", Aircraft("A", 140, 0, 280, 1), kLabelAtBar},
      {"at the bar, facing away", Aircraft("A", 100, 0, 90, 0), kLabelNotMoving},
      {"50 m out at 5 kt, no sample", Aircraft("A", 50, 0, 90, 5), kLabelNotClosing},
      {"200 m out, heading in", Aircraft("A", 200, 0, 270, 10), kLabelComing},
      {"200 m out, passing by", Aircraft("A", 200, 0, 0, 10), kLabelNotClosing},
      {"closing by its old sample", closing, kLabelComing},
      {"opening by its old sample", opening, kLabelNotClosing},
      {"a position that is not a number", lost, kLabelOutOfReach},
      // On the bar the direction to it says nothing: the waiting side.
      {"on the bar's centre, nose in", Aircraft("A", 0, 0, 270, 0), kLabelAtBar},
      {"1.5 m behind the bar's centre, nose in", Aircraft("A", -1.5, 0, 270, 0), kLabelAtBar},
      {"1.5 m to the bar's side, nose in", Aircraft("A", 0, 1.5, 270, 0), kLabelAtBar},
      {"3 m behind the bar", Aircraft("A", -3, 0, 270, 0), kLabelWrongSide},
  };
  for (const LabelCase& c : cases) {
    std::vector<SensorRow> rows;
    ClassifyBarTraffic({c.target}, EastFacingBar(), LeadOnTuning{}, &rows);
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_STREQ(rows[0].label, c.label) << c.name;
  }
}

// The same scene at any bar: an aircraft standing on the bar is its subject,
// whichever way the bar faces.
TEST(ClassifyBarTraffic, AnAircraftOnTheBarIsAtTheBarWhateverItsFace) {
  // From the centre to itself there is no direction, so the side angle has to be set to exactly 0
  // instead of computed. The heading is passed unwrapped and reaches 517.5 at the last face, so
  // angles beyond 360 must work as well.
  for (double face = 0.0; face < 360.0; face += 22.5) {
    BarSummary bar = EastFacingBar();
    bar.face = face;
    std::vector<SensorRow> rows;
    EXPECT_EQ(ClassifyBarTraffic({Aircraft("A", 0, 0, face + 180.0, 0)}, bar, LeadOnTuning{}, &rows), 0) << face;
    EXPECT_STREQ(rows[0].label, kLabelAtBar) << face;
    EXPECT_EQ(rows[0].sideDeg, 0.0) << face;
    EXPECT_EQ(SideAngleDegrees(bar.centre, face, At(0, 0)), 0.0) << face;
  }
}

TEST(ClassifyBarTraffic, ExactlyAtReachIsInReach) {
  const BarTarget t = Aircraft("A", 300, 0, 270, 10);
  LeadOnTuning tuning;
  // Taking the reach from the distance function itself gives the two sides of the comparison the
  // same value. A written 300 could fall to either side by rounding, and the test would no longer
  // hit the limit.
  tuning.reachM = FlatDistanceMetres(At(0, 0).lat, At(0, 0).lon, t.position.lat, t.position.lon);
  std::vector<SensorRow> rows;
  EXPECT_EQ(ClassifyBarTraffic({t}, EastFacingBar(), tuning, &rows), 0);
  EXPECT_STREQ(rows[0].label, kLabelComing);
}

TEST(ClassifyBarTraffic, AnAircraftAtTheBarBeatsANearerOneComing) {
  // Coming in from the north at 100 m: its nose is out of the bar's cone.
  const BarTarget coming = Aircraft("COMING", 8.7, 99.6, 185, 10);
  std::vector<SensorRow> rows;
  // COMING is 100 m away and NEAR 120, yet being at the bar ranks first and distance decides only
  // within a label. FAR is also at the bar and stands first in the list, so taking the first match
  // would give 0.
  const std::vector<BarTarget> targets = {Aircraft("FAR", 140, 0, 270, 0), coming, Aircraft("NEAR", 120, 0, 270, 0)};
  EXPECT_EQ(ClassifyBarTraffic(targets, EastFacingBar(), LeadOnTuning{}, &rows), 2) << "the nearer at the bar";
  EXPECT_STREQ(rows[1].label, kLabelComing);

  // C2 and C3 tie at 200 m. C3 is faster, but speed does not break the tie; its place in the list
  // does.
  const std::vector<BarTarget> twoComing = {
      Aircraft("C1", 250, 0, 270, 10),
      Aircraft("C2", 200, 0, 270, 10),
      Aircraft("C3", 200, 0, 270, 12),
  };
  EXPECT_EQ(ClassifyBarTraffic(twoComing, EastFacingBar(), LeadOnTuning{}), 1) << "the nearest; the earlier on a tie";
  EXPECT_EQ(ClassifyBarTraffic({coming}, EastFacingBar(), LeadOnTuning{}), 0);
  // The result is an index into the targets, so -1 stands for no subject.
  EXPECT_EQ(ClassifyBarTraffic({}, EastFacingBar(), LeadOnTuning{}), -1);
}

// Both aircraft get a row, in the order of the targets. R at 60 kt is labelled before its distance
// is worked out, so the 0 in its row means not computed, not that it stands on the bar.
TEST(ClassifyBarTraffic, RowsCarryTheFiguresComputedBeforeTheLabel) {
  std::vector<SensorRow> rows;
  ClassifyBarTraffic({Aircraft("R", 50, 0, 270, 60), Aircraft("A", 100, 0, 270, 0)}, EastFacingBar(), LeadOnTuning{},
                     &rows);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].distanceM, 0.0) << "rolling is decided before the distance";
  EXPECT_NEAR(rows[1].distanceM, 100.0, 0.01);
  EXPECT_NEAR(rows[1].sideDeg, 0.0, 0.01);
  EXPECT_NEAR(rows[1].noseDeg, 0.0, 0.01);
}

}  // namespace
