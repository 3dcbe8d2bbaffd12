// A THL runway's recording: lead-in, red periods and tail, the aircraft kept
// per snapshot and the frames document the service gets for one episode.
#include "automation/thl_recording.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "automation_fixture.h"

namespace {

using nlohmann::json;

class ThlRecordingTest : public ::testing::Test {
 protected:
  const AutomationRunway r22 = KrocDirection("04/22", "22");

  // One tick at Unix time `t`: red or not, with the red's edges against the
  // previous tick. The document when the episode ended.
  std::optional<std::string> Tick(double t, bool red, const std::vector<ThlTarget>& targets) {
    const TestScene s({r22}, targets);
    const bool rising = red && !wasRed_;
    const bool falling = !red && wasRed_;
    wasRed_ = red;
    return RecordThlStateChange(rec_, s.params, s.set, s.scene, 0, rising, falling, red ? "DEP" : "",
                                red ? "HAZ" : "", t);
  }

  std::vector<ThlTarget> Pair() const {
    TrafficTarget dep = TargetOn("DEP", r22, 0, 0, 0, 0);
    dep.aircraftType = "B738";
    TrafficTarget haz = TargetOn("HAZ", r22, 400, 0, 0, 0);  // no type
    return {ThlTargetOf(dep), ThlTargetOf(haz, -0.125)};
  }

  ThlRecording rec_;
  bool wasRed_ = false;
};

TEST_F(ThlRecordingTest, AnEpisodeHoldsItsLeadInItsRedAndItsTail) {
  double t = 1'700'000'000.0;
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(Tick(t++, false, Pair()));
  EXPECT_EQ(rec_.snapshots.size(), 15u);
  EXPECT_TRUE(rec_.types.empty());
  const double rise = t;
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(Tick(t++, true, Pair()));
  const double fall = t;
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Tick(t++, false, Pair())) << i;
  const std::optional<std::string> text = Tick(t++, false, Pair());
  ASSERT_TRUE(text);
  EXPECT_EQ(rec_.state, kThlIdle);
  EXPECT_TRUE(rec_.snapshots.empty() && rec_.spans.empty() && rec_.armedCallsign.empty());

  const json doc = json::parse(*text);
  EXPECT_EQ(doc["runway"], "22");
  const std::vector<std::string> keys = {"thlStart", "thlLen",   "sideExt",  "inPosAhead", "armBack", "align",
                                         "vInPos",   "depClear", "vDep",     "rtoDecel",   "asLead",  "horizon",
                                         "minDwell", "crossNear", "lowAltAgl", "ver"};
  std::vector<std::string> got;
  const nlohmann::ordered_json inOrder = nlohmann::ordered_json::parse(*text);
  for (const auto& [key, value] : inOrder["params"].items()) got.push_back(key);
  EXPECT_EQ(got, keys) << "in this order";
  EXPECT_EQ(doc["params"]["thlLen"], 457.2);
  EXPECT_EQ(doc["params"]["ver"], "1.6.2");

  const double t0 = rise - 15;
  EXPECT_EQ(doc["frames"]["t0"], static_cast<std::int64_t>(t0));
  EXPECT_EQ(doc["spans"], json::parse("[[" + std::to_string(rise - t0) + "," + std::to_string(fall - t0) + "]]"));
  EXPECT_EQ(doc["frames"]["ac"], json::parse(R"([{"cs": "DEP", "type": "B738"}, {"cs": "HAZ"}])"));
  const json& f = doc["frames"]["f"];
  ASSERT_EQ(f.size(), 30u);
  EXPECT_EQ(f[0][0], 0.0);
  EXPECT_EQ(f[29][0], 29.0);
  ASSERT_EQ(f[20].size(), 3u);  // the time, then one row per aircraft
  const json& hazard = f[20][2];
  ASSERT_EQ(hazard.size(), 13u);
  EXPECT_EQ(hazard[0], 1);
  EXPECT_EQ(hazard[3], static_cast<int>(std::lround(r22.bearing)));
  EXPECT_EQ(hazard[4], 0);
  EXPECT_EQ(hazard[5], 0.0);      // cross
  EXPECT_EQ(hazard[6], 400.0);    // along
  EXPECT_TRUE(hazard[8].is_null());   // not entering: no time in
  EXPECT_EQ(hazard[9], std::round((r22.halfWidth + 15.0) / 0.3 * 10) / 10);  // standing: 0.3 m/s to the edge
  EXPECT_EQ(hazard[10], 0);
  EXPECT_EQ(hazard[11], -0.13);   // hundredths, halves away from zero
  EXPECT_EQ(hazard[12], 1);
}

TEST_F(ThlRecordingTest, TwoRedPeriodsCloseTogetherMakeOneDocumentWithTwoSpans) {
  double t = 1000.0;
  Tick(t++, true, Pair());
  Tick(t++, false, Pair());
  Tick(t++, false, Pair());
  Tick(t++, false, Pair());
  EXPECT_EQ(rec_.state, kThlTail);
  Tick(t++, true, Pair());  // back within the tail
  EXPECT_EQ(rec_.state, kThlRed);
  std::optional<std::string> text;
  for (int i = 0; i < 5 && !text; ++i) text = Tick(t++, false, Pair());
  ASSERT_TRUE(text);
  EXPECT_EQ(json::parse(*text)["spans"], json::parse("[[0.0, 1.0], [4.0, 5.0]]"));
}

TEST_F(ThlRecordingTest, ASnapshotKeepsTheArmedAndHazardFirstThenTheNearest) {
  std::vector<ThlTarget> crowd;
  for (int i = 0; i < 30; ++i) {
    crowd.push_back(ThlTargetOf(TargetOn("F" + std::to_string(i), r22, 800, 900 - 30 * i, 0, 0)));
  }
  crowd.push_back(ThlTargetOf(TargetOn("FAR", r22, 800, 1001, 0, 0)));   // too far across
  crowd.push_back(ThlTargetOf(TargetOn("BEHIND", r22, -301, 0, 0, 0)));  // too far before the threshold
  crowd.push_back(ThlTargetOf(TargetOn("DEP", r22, 0, 0, 0, 0)));
  crowd.push_back(ThlTargetOf(TargetOn("HAZ", r22, 1500, 990, 0, 0)));
  Tick(1.0, true, crowd);
  ASSERT_EQ(rec_.snapshots.size(), 1u);
  std::vector<std::string> kept;
  for (const ThlFrame& frame : rec_.snapshots[0].frames) kept.push_back(frame.callsign);
  ASSERT_EQ(kept.size(), 24u);
  EXPECT_EQ(kept[0], "DEP");
  EXPECT_EQ(kept[1], "HAZ");
  EXPECT_EQ(kept[2], "F29");  // 30 m across
  EXPECT_EQ(kept[23], "F8");

  // The document names at most 24 aircraft over the whole episode.
  for (int i = 0; i < 30; ++i) {
    crowd.push_back(ThlTargetOf(TargetOn("G" + std::to_string(i), r22, 900, -5.0 - i, 0, 0)));
  }
  Tick(2.0, true, crowd);
  std::optional<std::string> text;
  for (double t = 3.0; !text && t < 10.0; ++t) text = Tick(t, false, {});
  ASSERT_TRUE(text);
  const json doc = json::parse(*text);
  EXPECT_EQ(doc["frames"]["ac"].size(), 24u);
  for (const json& snapshot : doc["frames"]["f"]) {
    for (std::size_t i = 1; i < snapshot.size(); ++i) EXPECT_LT(snapshot[i][0].get<int>(), 24);
  }
}

TEST_F(ThlRecordingTest, AMeasureSaysWhenATargetEntersAndClearsTheStrip) {
  const ThlEngine p;
  const double windowHalf = r22.halfWidth + p.sideExt;
  // Square to the runway from its left at 5 m/s, 50 m outside the strip.
  const TrafficTarget taxi = TargetOn("TAXI", r22, 800, windowHalf + 50, 90, 5.0 / 0.514444);
  const LatLon at = taxi.position;
  const FramePoint f = RunwayFrame(r22).Measure(at.lat, at.lon);
  TargetMeasure m = MeasureTargetAgainstEntry(p, r22, f, taxi, 0.0);
  EXPECT_FALSE(m.inStrip);
  EXPECT_NEAR(m.closing, 5.0, 1e-6);
  EXPECT_NEAR(m.timeIn, 10.0, 1e-6);
  EXPECT_EQ(m.timeClear, kNever);
  EXPECT_NEAR(m.relHeading, 90.0, 1e-6);

  // Inside, crossing to the right: time to the right edge, the strip's
  // half-width plus the 10 m it stands left of the centre line.
  const TrafficTarget crossing = TargetOn("X", r22, 800, 10, 90, 5.0 / 0.514444);
  m = MeasureTargetAgainstEntry(p, r22, RunwayFrame(r22).Measure(crossing.position.lat, crossing.position.lon),
                                crossing, 0.0);
  EXPECT_TRUE(m.inStrip);
  EXPECT_NEAR(m.timeClear, (windowHalf + 10) / 5.0, 1e-6);
  EXPECT_EQ(m.timeIn, kNever);
  // Crossing to the left from there: only the rest of the left half.
  const TrafficTarget leaving = TargetOn("L", r22, 800, 10, -90, 5.0 / 0.514444);
  m = MeasureTargetAgainstEntry(p, r22, RunwayFrame(r22).Measure(leaving.position.lat, leaving.position.lon),
                                leaving, 0.0);
  EXPECT_NEAR(m.timeClear, (windowHalf - 10) / 5.0, 1e-6);
}

}  // namespace
