// Runway directions from the service's runway data: their frames, which of
// them each engine takes, the reverse directions of the REL list and the
// texts the selection logs.
#include "automation/runway_frames.h"

#include <gtest/gtest.h>

#include "automation/runway_selection.h"
#include "automation_fixture.h"
#include "state/keys.h"

namespace {

// A runway of `metres` running due north from 50°N 8°E.
RunwayGeometry NorthRunway(const std::string& name, double metres, double width = 45.0) {
  // Dividing by the frame's own metres per degree makes the measured length come out as `metres`
  // again. The displacements differ, 60 m at a and 30 m at b, so a test can tell which end a
  // direction took.
  RunwayGeometry r;
  r.icao = "EDDF";
  r.name = name;
  r.a = {50.0, 8.0};
  r.b = {50.0 + metres / kFrameMetresPerDegree, 8.0};
  r.width = width;
  r.dispA = 60.0;
  r.dispB = 30.0;
  return r;
}

// Keeps the order of the list, so comparing the result checks the order of the directions as well.
std::vector<std::string> Designators(const std::vector<AutomationRunway>& list) {
  std::vector<std::string> names;
  for (const AutomationRunway& r : list) names.push_back(r.designator);
  return names;
}

TEST(RunwayFrames, AFrameHasItsDirectionLengthAndBearing) {
  AutomationRunway r;
  // Due north, so the unit vector is (0, 1) and the bearing 0. The half width is half of the 45 m
  // given.
  SetUpRunwayFrame(r, 50.0, 8.0, 50.0 + 1000.0 / kFrameMetresPerDegree, 8.0, 45.0, "36");
  EXPECT_NEAR(r.length, 1000.0, 1e-6);
  EXPECT_NEAR(r.ux, 0.0, 1e-12);
  EXPECT_NEAR(r.uy, 1.0, 1e-12);
  EXPECT_NEAR(r.bearing, 0.0, 1e-9);
  EXPECT_EQ(r.halfWidth, 22.5);

  // KROC 22 runs south-west; its frame puts its own far end 0 m across.
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  EXPECT_NEAR(r22.bearing, 211.5, 1.0);
  // Measure has to undo PointAlongRunway: a point placed at the runway's length comes back as that
  // length along and 0 across.
  const FramePoint end = RunwayFrame(r22).Measure(PointAlongRunway(r22, r22.length).lat,
                                                  PointAlongRunway(r22, r22.length).lon);
  EXPECT_NEAR(end.along, r22.length, 1e-6);
  EXPECT_NEAR(end.cross, 0.0, 1e-6);
  // Left of the direction of travel is positive.
  EXPECT_GT(RunwayFrame(r22).Measure(PlaceOn(r22, 100, 30).lat, PlaceOn(r22, 100, 30).lon).cross, 0.0);

  // A width of 1 m or less counts as unknown and gives a half width of 25 m. From 1.2 m on the
  // given width is halved, however small the result: 1.2 gives 0.6.
  const struct {
    double width, halfWidth;
  } widths[] = {{0.0, 25.0}, {1.0, 25.0}, {1.2, 0.6}, {45.72, 22.86}};
  for (const auto& w : widths) {
    SetUpRunwayFrame(r, 50.0, 8.0, 50.01, 8.0, w.width, "36");
    EXPECT_DOUBLE_EQ(r.halfWidth, w.halfWidth) << w.width;
  }
  // Two points at one place: a 1 m frame, never a division by zero.
  SetUpRunwayFrame(r, 50.0, 8.0, 50.0, 8.0, 45.0, "36");
  EXPECT_EQ(r.length, 1.0);
  EXPECT_TRUE(std::isfinite(r.ux) && std::isfinite(r.uy) && std::isfinite(r.bearing));
}

// The result lies from -180 up to but not including 180, so 180 itself becomes -180. In the same
// way 540 - 720 = -180 and -725 + 720 = -5.
TEST(RunwayFrames, AngleDifferencesWrapIntoHalfOpenRange) {
  const struct {
    double in, out;
  } cases[] = {{0, 0}, {180, -180}, {-180, -180}, {190, -170}, {-190, 170}, {540, -180}, {359, -1}, {-725, -5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(WrapDegrees(c.in), c.out) << c.in;
}

TEST(RunwayFrames, EachRecordGivesTheDirectionsTheEnginesCanUse) {
  // Names are split at the slash and trimmed, a part that is empty or "?" gives no direction, and
  // a runway shorter than 500 m gives none at all. Exactly 500 m is still enough.
  const struct {
    std::string name;
    double metres;
    bool checkInop;
    std::vector<std::string> designators;
  } cases[] = {
      {" 09L / 27R ", 3000, false, {"09L", "27R"}},
      {"09", 3000, false, {"09"}},
      {"09/27", 499, false, {}},
      {"09/27", 500, false, {"09", "27"}},
      {"?/27", 3000, false, {"27"}},
      {"09/", 3000, false, {"09"}},
      {"09L/27R", 3000, true, {"09L"}},  // THL-27R is out of service
      {"09L/27R", 3000, false, {"09L", "27R"}},
  };
  // The same set goes to every case. Only the case with checkInop loses 27R; the last one has the
  // same name and keeps both, so without the flag the set is ignored.
  const std::unordered_set<std::string> inop = {MakeCompositeKey("EDDF", "THL-27R")};
  for (const auto& c : cases) {
    std::vector<AutomationRunway> list;
    BuildAutomationRunway(inop, list, NorthRunway(c.name, c.metres), c.checkInop);
    EXPECT_EQ(Designators(list), c.designators) << "\"" << c.name << "\" " << c.metres;
  }

  std::vector<AutomationRunway> list;
  BuildAutomationRunway({}, list, NorthRunway("09/27", 3000), false);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].airport, "EDDF");
  // The first direction starts at end a with its 60 m, the second at end b with its 30 m. The
  // second threshold is therefore 3000 m north of the first and its bearing is 180.
  EXPECT_EQ(list[0].displacedThreshold, 60.0);
  EXPECT_EQ(list[1].displacedThreshold, 30.0);
  EXPECT_NEAR(list[1].thresholdLat, 50.0 + 3000.0 / kFrameMetresPerDegree, 1e-12);
  EXPECT_NEAR(list[1].bearing, 180.0, 1e-9);
}

TEST(RunwayFrames, AClaimKeyTrimsTheNameAtBothEndsOnly) {
  const RunwayGeometry runway = NorthRunway(" 09L / 27R\t", 3000);
  // The outer blank and tab are cut, but the blanks around the slash belong to the key, so
  // "09L/27R" names another runway. A key stored as false counts as unclaimed, like one that is
  // absent.
  EXPECT_TRUE(IsRunwayClaimed({{MakeCompositeKey("EDDF", "09L / 27R"), true}}, runway));
  EXPECT_FALSE(IsRunwayClaimed({{MakeCompositeKey("EDDF", "09L / 27R"), false}}, runway));
  EXPECT_FALSE(IsRunwayClaimed({{MakeCompositeKey("EDDF", "09L/27R"), true}}, runway));
  EXPECT_FALSE(IsRunwayClaimed({}, runway));
}

TEST(RunwayFrames, ARunwayWithoutAnOppositeGetsOneUnderItsOwnName) {
  std::vector<AutomationRunway> list;
  BuildAutomationRunway({}, list, NorthRunway("09", 3000), false);
  // The return value is the size of the list afterwards and not the number added: one direction
  // becomes 2, a complete pair stays at 2, and two unpaired ones become 4.
  EXPECT_EQ(AddReverseRunwayDirections(list), 2u);
  ASSERT_EQ(Designators(list), (std::vector<std::string>{"09", "09"}));
  EXPECT_NEAR(list[1].thresholdLat, 50.0 + 3000.0 / kFrameMetresPerDegree, 1e-9);
  EXPECT_NEAR(list[1].bearing, 180.0, 1e-6);
  EXPECT_NEAR(list[1].length, 3000.0, 1e-3);
  EXPECT_EQ(list[1].halfWidth, 22.5);
  // The reverse is built from the direction in the list, which doesn't carry the other end's
  // displacement. It gets 0 although the record has 30 m there.
  EXPECT_EQ(list[1].displacedThreshold, 0.0);

  // A runway with both directions needs none.
  list.clear();
  BuildAutomationRunway({}, list, KrocRecord("04/22"), false);
  EXPECT_EQ(AddReverseRunwayDirections(list), 2u);

  // Two directions 120 m apart across are not opposites: each gets one.
  list.clear();
  AutomationRunway north, south;
  SetUpRunwayFrame(north, 50.0, 8.0, 50.0 + 3000.0 / kFrameMetresPerDegree, 8.0, 45.0, "36");
  // A degree of longitude shrinks with the cosine of the latitude. At 50°N that is about 0.643, so
  // 120 m takes more degrees eastwards than it would northwards.
  const double east = 120.0 / (kFrameMetresPerDegree * std::cos(50.0 * kDegToRad));
  SetUpRunwayFrame(south, 50.0 + 3000.0 / kFrameMetresPerDegree, 8.0 + east, 50.0, 8.0 + east, 45.0, "18");
  // Both get the same airport, so the 120 m between them is the only thing that stops them from
  // being paired.
  north.airport = south.airport = "EDDF";
  list = {north, south};
  EXPECT_EQ(AddReverseRunwayDirections(list), 4u);
}

TEST(RunwaySelection, TheListsFollowTheClaimsAndTheTextsSayWhy) {
  const std::vector<RunwayGeometry> kroc = KrocRunwayRecords();
  const std::unordered_map<std::string, bool> none;

  // The claim is there but the runway data is empty. That has its own text, so it can't be
  // mistaken for a missing claim, which the next case shows.
  RunwaySelection s = SelectRunwayDirections({}, {{MakeCompositeKey("KROC", "04/22"), true}}, none, {});
  EXPECT_EQ(s.thlText, "(no runway geometry yet)");
  EXPECT_EQ(s.relText, "(no runway geometry yet)");

  s = SelectRunwayDirections(kroc, none, none, {});
  EXPECT_EQ(s.thlText, "(none enabled)");
  EXPECT_EQ(s.relText, "(none enabled)");

  // The claims of the two engines are separate. THL has 04/22 but loses 04 to the out-of-service
  // set, and its false entry for 10/28 adds nothing; REL takes both directions of 10/28.
  s = SelectRunwayDirections(kroc, {{MakeCompositeKey("KROC", "04/22"), true}, {MakeCompositeKey("KROC", "10/28"), false}},
                             {{MakeCompositeKey("KROC", "10/28"), true}}, {MakeCompositeKey("KROC", "THL-04")});
  EXPECT_EQ(s.thlText, "KROC/22");
  EXPECT_EQ(s.relText, "KROC/10 KROC/28");
  EXPECT_EQ(Designators(s.thl), (std::vector<std::string>{"22"}));
  EXPECT_EQ(s.relCount, 2u);
}

}  // namespace
