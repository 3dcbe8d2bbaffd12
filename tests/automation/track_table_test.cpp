// The table of the THL and REL tracks: a slot per callsign that stays while
// an engine tracks the aircraft, a freed slot that a newcomer takes without
// its history, and the history rings that answer as an unbounded history
// would whatever the tick's cadence.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "automation/traffic_tracks.h"

namespace {

TrafficSnapshot Snapshot(const std::vector<std::string>& callsigns, std::uint64_t serial = 0) {
  TrafficSnapshot s;
  s.serial = serial;
  for (const std::string& callsign : callsigns) {
    TrafficTarget t;
    t.callsign = callsign;
    s.targets.push_back(t);
  }
  return s;
}

// Assigns `callsigns` and marks every slot tracked by REL at `time`.
std::vector<std::uint32_t> Track(TrackTable& table, const std::vector<std::string>& callsigns, double time) {
  const TrafficSnapshot s = Snapshot(callsigns);
  const std::vector<std::uint32_t> slots = table.Assign(s);
  for (std::uint32_t slot : slots) {
    TrackSlot& entry = table.Slot(slot);
    entry.relLive = true;
    TrafficTarget sample;
    sample.sampledAt = time;
    sample.groundSpeedKt = 90;
    UpdateTrackHistory(entry.rel, sample, 6.0);
    entry.fast = true;
  }
  return slots;
}

TEST(TrackTable, ACallsignKeepsItsSlotWhileTrackedWhateverTheHostsOrder) {
  TrackTable table;
  const std::vector<std::uint32_t> first = Track(table, {"A", "B", "C"}, 0);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[1], first[2]);

  // B gone for a tick, D new in front, the order turned round: each keeps its
  // own slot, and B comes back to its own.
  const std::vector<std::uint32_t> second = Track(table, {"D", "C", "A"}, 1);
  EXPECT_EQ(second[1], first[2]);
  EXPECT_EQ(second[2], first[0]);
  const std::vector<std::uint32_t> third = Track(table, {"A", "B", "C", "D"}, 2);
  EXPECT_EQ(third, (std::vector<std::uint32_t>{first[0], first[1], first[2], second[0]}));
  EXPECT_EQ(table.Slot(third[1]).callsign, "B");

  // Two targets under one callsign share its slot.
  EXPECT_EQ(Track(table, {"A", "C", "A"}, 3), (std::vector<std::uint32_t>{first[0], first[2], first[0]}));
}

TEST(TrackTable, ANewcomerInAFreedSlotStartsWithoutTheHistoryOfTheAircraftBefore) {
  TrackTable table;
  const std::uint32_t old = Track(table, {"OLD"}, 0)[0];
  Track(table, {"OLD"}, 1);
  table.Slot(old).thlLive = true;
  ASSERT_EQ(table.Slot(old).rel.speedHistory.size(), 2u);

  // Not seen for more than 12 s: the REL track goes with its fast flag; the
  // slot stays while the THL one lives.
  table.ForgetRel(14, 12);
  EXPECT_FALSE(table.HasRelTrack("OLD"));
  EXPECT_TRUE(table.HasThlTrack("OLD"));
  EXPECT_FALSE(table.Find("OLD")->fast);
  table.Slot(old).thlLive = false;
  table.ForgetThl(14, 12);
  EXPECT_EQ(table.Find("OLD"), nullptr);

  const TrafficSnapshot s = Snapshot({"NEW"});
  const std::uint32_t slot = table.Assign(s)[0];
  EXPECT_EQ(slot, old) << "the freed slot is taken again";
  const TrackSlot& fresh = table.Slot(slot);
  EXPECT_EQ(fresh.callsign, "NEW");
  EXPECT_FALSE(fresh.relLive);
  EXPECT_FALSE(fresh.thlLive);
  EXPECT_FALSE(fresh.fast);
  EXPECT_TRUE(fresh.rel.speedHistory.empty());
  EXPECT_FALSE(fresh.rel.seen);
  EXPECT_EQ(fresh.rel.acceleration, 0.0);
}

TEST(TrackTable, ASnapshotIsMatchedOnceUnlessASlotOfItWasFreedMeanwhile) {
  TrackTable table;
  const TrafficSnapshot s = Snapshot({"A", "B"}, 7);
  const std::vector<std::uint32_t> slots = table.Assign(s);
  table.Slot(slots[0]).relLive = true;  // B: tracked by neither engine
  table.ForgetRel(0, 12);               // frees B's slot
  EXPECT_EQ(table.Find("B"), nullptr);
  const std::vector<std::uint32_t> again = table.Assign(s);
  ASSERT_NE(table.Find("B"), nullptr) << "matched afresh, not answered from before";
  EXPECT_EQ(table.Slot(again[1]).callsign, "B");
  EXPECT_EQ(again[0], slots[0]);
}

// The history as an unbounded double-ended queue keeps it, for comparison.
struct ReferenceTrack {
  std::deque<std::pair<double, double>> speed;
  double acceleration = 0.0;
  void Update(double time, double metresPerSecond, double window) {
    speed.emplace_back(time, metresPerSecond);
    while (!speed.empty() && speed.front().first < time - window) speed.pop_front();
    acceleration = speed.size() >= 2 && speed.back().first > speed.front().first
                       ? (speed.back().second - speed.front().second) / (speed.back().first - speed.front().first)
                       : 0.0;
  }
};

TEST(TrackTable, TheRingsAnswerAsAnUnboundedHistoryAtAnyCadence) {
  // Ticks 0 to 2 s apart, some at the same time, runs of many inside one
  // window: the rings spill beyond the eight entries they hold in place and
  // come back.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> knots(0, 200);
  std::uniform_int_distribution<int> gap(0, 8);
  TrafficTrack track;
  ReferenceTrack reference;
  double time = 0;
  for (int tick = 0; tick < 3000; ++tick) {
    const int g = gap(random);
    time += tick % 500 < 100 ? 0.05 * g : 0.25 * g;  // dense stretches, then sparse ones
    TrafficTarget sample;
    sample.sampledAt = time;
    sample.groundSpeedKt = knots(random);
    UpdateTrackHistory(track, sample, 6.0);
    reference.Update(time, sample.groundSpeedKt * 0.514444, 6.0);
    ASSERT_EQ(track.speedHistory.size(), reference.speed.size()) << tick;
    ASSERT_EQ(track.speedHistory.front(), reference.speed.front()) << tick;
    ASSERT_EQ(track.speedHistory.back(), reference.speed.back()) << tick;
    ASSERT_EQ(track.acceleration, reference.acceleration) << tick;
  }
}

}  // namespace
