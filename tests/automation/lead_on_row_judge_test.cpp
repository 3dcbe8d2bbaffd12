// The row judge on a 100 m line running west from a bar at the origin (ten
// lights, 11.1 m apart): armed while the bar is down, held for the aircraft on
// it once the bar is back, cut behind them, out once they left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/lead_on_row_judge.h"
#include "local_frame.h"

namespace {

const std::vector<LatLon> kLine = Row(0, 0, -100, 0, 10);

// An aircraft `along` metres down the line (negative: behind the bar), `off`
// metres north of it, taxiing west.
LeadOnTrafficSample OnLine(const std::string& callsign, double along, double off = 0, double heading = 270,
                           double knots = 8) {
  // The line runs west, so a distance along it becomes a negative east coordinate.
  return LeadOnTrafficSample{callsign, At(-along, off), heading, knots};
}

// One row and its clock, judged tick by tick.
class RowJudge : public ::testing::Test {
 protected:
  RowVerdict Tick(bool arm, const std::vector<LeadOnTrafficSample>& samples, double dt = 1.0,
                  const std::vector<LatLon>& line = kLine) {
    // The clock moves before the judging, so dt is the time since the previous tick.
    now_ += dt;
    RowVerdict verdict;
    // The sets and the held flag carry over from tick to tick, while the verdict starts fresh. A
    // test therefore has to arm the row before the tick that brings the bar back.
    JudgeLeadOnRow(verdict, sets_, held_, line, samples, 0.0, now_, arm, params_);
    return verdict;
  }

  double now_ = 1000.0;
  LeadOnRowSets sets_;
  bool held_ = false;
  LeadOnResolverParams params_;
};

TEST_F(RowJudge, TheBarBackWithNobodyOnTheLinePutsItOut) {
  Tick(true, {OnLine("DLH1", -60)});  // waiting 60 m behind the bar
  const RowVerdict verdict = Tick(false, {OnLine("DLH1", -60)});
  EXPECT_FALSE(held_);
  EXPECT_TRUE(verdict.out);
  EXPECT_EQ(verdict.reason, "bar back, nobody on the line");
}

// On this line the first block ends at the 50 m mark. At 8 m the row is just armed, at 30 m
// nothing has changed, at 60 m keep is set. At 95 m the aircraft is still short of the last light
// at 100 m, so the row stays held.
TEST_F(RowJudge, HeldFromTheBarBackUntilTheAircraftCrossesTheEnd) {
  Tick(true, {OnLine("DLH1", 3)});
  RowVerdict verdict = Tick(false, {OnLine("DLH1", 8)});
  ASSERT_TRUE(held_);
  EXPECT_EQ(verdict.reason, "armed");
  EXPECT_FALSE(verdict.keep);
  // First seen 3 m down the line, the aircraft counts as coming from the bar. Passing the first
  // block and crossing the end both depend on that.
  EXPECT_TRUE(sets_.tracked.at("DLH1").fromBar);

  verdict = Tick(false, {OnLine("DLH1", 30)});
  EXPECT_FALSE(verdict.out);
  EXPECT_FALSE(sets_.pastFirstBlock);
  verdict = Tick(false, {OnLine("DLH1", 60)});
  EXPECT_TRUE(verdict.keep);
  EXPECT_EQ(verdict.reason, "past the first block");
  verdict = Tick(false, {OnLine("DLH1", 95)});
  EXPECT_TRUE(held_);
  verdict = Tick(false, {OnLine("DLH1", 110)});  // 10 m past the last light
  EXPECT_TRUE(verdict.out);
  EXPECT_EQ(verdict.reason, "crossed the end");
  EXPECT_FALSE(held_);
}

TEST_F(RowJudge, ArmedPastTheFirstBlockWhenTheLeaderIsBeyondTheMark) {
  Tick(true, {OnLine("DLH1", 55)});
  const RowVerdict verdict = Tick(false, {OnLine("DLH1", 56)});
  EXPECT_TRUE(verdict.keep);
  EXPECT_EQ(verdict.reason, "armed past the first block");
}

// The sighting falls at 1001 and the hold starts at 1007. The 15 s run from the hold: 1021 is 20 s
// after the sighting but 14 s into the hold and still passes, 1022.5 is 15.5 s into it and does
// not.
TEST_F(RowJudge, ARememberedSightingHoldsTheRowForFifteenSecondsAtMost) {
  Tick(true, {OnLine("DLH1", 20)});
  Tick(true, {}, 5.0);  // the last samples missed it
  RowVerdict verdict = Tick(false, {}, 1.0);
  ASSERT_TRUE(held_);
  EXPECT_EQ(verdict.reason, "armed (on a sighting from the clearance - no fix on the line yet)");
  verdict = Tick(false, {}, 14.0);
  EXPECT_FALSE(verdict.out);
  verdict = Tick(false, {}, 1.5);
  EXPECT_TRUE(verdict.out);
  EXPECT_EQ(verdict.reason, "armed on a sighting nobody confirmed (15 s)");
}

// The hold starts at 1004 on memory alone and the fix at 1007 confirms it. By the last tick, 15 s
// after the start, the limit for unconfirmed sightings no longer applies.
TEST_F(RowJudge, ASightingConfirmedOnTheLineKeepsTheRow) {
  Tick(true, {OnLine("DLH1", 20)});
  Tick(false, {}, 3.0);
  ASSERT_TRUE(held_);
  Tick(false, {OnLine("DLH1", 24)}, 3.0);
  const RowVerdict verdict = Tick(false, {OnLine("DLH1", 26)}, 12.0);
  EXPECT_FALSE(verdict.out);
  EXPECT_TRUE(held_);
}

TEST_F(RowJudge, AnAircraftStoppedOnTheLineKeepsItForTwoMinutes) {
  Tick(true, {OnLine("DLH1", 40, 0, 270, 0)});
  Tick(false, {OnLine("DLH1", 40, 0, 270, 0)});
  RowVerdict verdict;
  // The aircraft is reported on each of these ticks, so it is the lack of movement that runs the
  // clock, not a lost fix. The hold began at 1002: the loop ends 119 s later, and the next tick
  // makes it 120.5 s.
  for (int i = 0; i < 119; ++i) verdict = Tick(false, {OnLine("DLH1", 40, 0, 270, 0)});
  EXPECT_FALSE(verdict.out);
  verdict = Tick(false, {OnLine("DLH1", 40, 0, 270, 0)}, 1.5);
  EXPECT_TRUE(verdict.out);
  EXPECT_EQ(verdict.reason, "nothing moving on it for 120 s");
}

TEST_F(RowJudge, NobodyTookItWhenTheOnlyAircraftLeftTheLineSideways) {
  Tick(true, {OnLine("DLH1", 5)});
  Tick(false, {OnLine("DLH1", 5)});
  Tick(false, {OnLine("DLH1", 6, 40)});  // off the line: no fix
  // The aircraft was last on the line at 1002, which is also when the hold began. After 26 s it
  // has dropped out of the tracked set, but the 30 s for nobody taking the line aren't over; the
  // next tick makes them 31.
  RowVerdict verdict = Tick(false, {}, 25.0);
  EXPECT_TRUE(sets_.tracked.empty()) << "not seen for more than 20 s";
  EXPECT_FALSE(verdict.out);
  verdict = Tick(false, {}, 5.0);
  EXPECT_TRUE(verdict.out);
  EXPECT_EQ(verdict.reason, "nobody took it (30 s)");
}

// BAW2 is first seen at 85 m, in the far half, and then at 70 m. Both are beyond the 50 m mark,
// but it did not come from the bar, and DLH1 at 14 m has not reached the mark.
TEST_F(RowJudge, ASecondAircraftFromTheFarEndDoesNotPassTheFirstBlock) {
  Tick(true, {OnLine("DLH1", 10)});
  Tick(false, {OnLine("DLH1", 10)});
  Tick(false, {OnLine("DLH1", 12), OnLine("BAW2", 85, 0, 200)});
  const RowVerdict verdict = Tick(false, {OnLine("DLH1", 14), OnLine("BAW2", 70, 0, 200)});
  EXPECT_EQ(sets_.tracked.size(), 2u);
  EXPECT_FALSE(sets_.tracked.at("BAW2").fromBar);
  EXPECT_FALSE(sets_.pastFirstBlock);
  EXPECT_FALSE(verdict.keep);
}

TEST_F(RowJudge, OnAShortLineOnlyTheAircraftFromTheBarEndsIt) {
  const std::vector<LatLon> shortLine = Row(0, 0, -20, 0, 3);
  Tick(true, {OnLine("DLH1", 2)}, 1.0, shortLine);
  Tick(false, {OnLine("DLH1", 2)}, 1.0, shortLine);
  // Seen first beyond half the line: not from the bar.
  Tick(false, {OnLine("DLH1", 4), OnLine("BAW2", 15)}, 1.0, shortLine);
  RowVerdict verdict = Tick(false, {OnLine("DLH1", 6), OnLine("BAW2", 30)}, 1.0, shortLine);
  EXPECT_FALSE(verdict.out) << "BAW2 left by the end, but was not at the bar";
  EXPECT_FALSE(sets_.pastFirstBlock) << "a line under 30 m has no first block";
  EXPECT_EQ(MeasureLineTraffic(sets_, shortLine, shortLine, params_), 0);
  // The end is at 20 m. DLH1 was first seen at 2 m and so counts as from the bar, which is why its
  // 25 m ends the row when BAW2's 30 m did not.
  verdict = Tick(false, {OnLine("DLH1", 25)}, 1.0, shortLine);
  EXPECT_TRUE(verdict.out);
  EXPECT_EQ(verdict.reason, "crossed the end");
}

TEST_F(RowJudge, TheCutStaysBehindTheRearmostAircraft) {
  // Fills the sets by hand, without the judge, and returns the index of the first light that stays
  // lit. Starting from empty sets keeps one case from leaking into the next.
  auto trackAt = [&](std::vector<double> alongs, bool pastFirstBlock) {
    sets_ = LeadOnRowSets{};
    sets_.pastFirstBlock = pastFirstBlock;
    for (std::size_t i = 0; i < alongs.size(); ++i) sets_.tracked["A" + std::to_string(i)].along = alongs[i];
    return MeasureLineTraffic(sets_, kLine, kLine, params_);
  };
  EXPECT_EQ(trackAt({45}, false), 2) << "30 m kept lit behind it: lights before 15 m go";
  EXPECT_EQ(trackAt({20}, false), 0) << "nothing before 30 m behind it";
  // The cut lies at the farther of the mark and 30 m behind the rearmost aircraft, but not beyond
  // that aircraft. For 60 m that is 50 rather than 30, so light 5 at 55.6 m is the first kept; for
  // 95 m it is 65, so light 6.
  EXPECT_EQ(trackAt({60}, true), 5) << "past the first block: up to the mark at 50 m";
  EXPECT_EQ(trackAt({55}, true), 5) << "the mark even when the aircraft is nearer than 30 m beyond it";
  EXPECT_EQ(trackAt({95}, true), 6) << "30 m behind it";
  // The mark would put the cut at 50 m, ahead of the aircraft at 20 m. Held back to 20 m, it
  // leaves light 2 at 22.2 m as the first one lit.
  EXPECT_EQ(trackAt({20, 95}, true), 2) << "never past the rearmost";
  EXPECT_EQ(trackAt({}, true), 5) << "nobody tracked: the mark";
  EXPECT_EQ(trackAt({}, false), 0);
}

TEST(FindSlowTrafficOnLine, OnlySlowAircraftAlongTheLineCount) {
  const LeadOnResolverParams params;
  EXPECT_TRUE(FindSlowTrafficOnLine(kLine, {OnLine("A", 50, 14)}, 0.0, params));
  EXPECT_FALSE(FindSlowTrafficOnLine(kLine, {OnLine("A", 50, 16)}, 0.0, params)) << "beyond the capture";
  // The third argument sets the half width of the capture: with 6, an offset of 5.5 m is in and
  // 6.5 m is out. With 0 a default applies that lies between 14 and 16 m.
  EXPECT_TRUE(FindSlowTrafficOnLine(kLine, {OnLine("A", 50, 5.5)}, 6.0, params)) << "capture from corr";
  EXPECT_FALSE(FindSlowTrafficOnLine(kLine, {OnLine("A", 50, 6.5)}, 6.0, params));
  EXPECT_TRUE(FindSlowTrafficOnLine(kLine, {OnLine("A", 50, 4)}, 2.0, params)) << "at least 5 m";
  EXPECT_FALSE(FindSlowTrafficOnLine(kLine, {OnLine("A", 50, 0, 270, 61)}, 0.0, params)) << "too fast";
  EXPECT_FALSE(FindSlowTrafficOnLine(kLine, {OnLine("A", 50, 0, 90)}, 0.0, params)) << "the wrong way";
  EXPECT_FALSE(FindSlowTrafficOnLine(kLine, {OnLine("A", 110)}, 0.0, params)) << "past the end";
  EXPECT_FALSE(FindSlowTrafficOnLine({At(0, 0)}, {OnLine("A", 0)}, 0.0, params)) << "one point is no line";
}

// A result of -1 means the line has no first block. Left to itself the mark is 50 on a 100 m line,
// but 90 rather than 150 on a 300 m one. A length of 29.9 m gives none even when 40 is asked for,
// and asking for 20 gives none either.
TEST(ClampLeadOnWindow, TheFirstBlock) {
  struct Case {
    double length;
    double s1;
    double mark;
  };
  for (const Case& c : {Case{20, -1, -1}, Case{100, -1, 50}, Case{300, -1, 90}, Case{100, 40, 40},
                        Case{100, 120, 90}, Case{100, 20, -1}, Case{29.9, 40, -1}}) {
    LeadOnResolverParams params;
    params.s1M = c.s1;
    EXPECT_EQ(ClampLeadOnWindow(c.length, params), c.mark) << c.length << " " << c.s1;
  }
}

}  // namespace
