// The held choice of a bar's lines: taken at once, changed only after 5 s of
// the same candidate, never handed over while busy, let go after 10 s quiet.
#include <gtest/gtest.h>

#include "automation/lead_on_held_pick.h"

namespace {

// The times in the tests below sit just before and on these two limits, so changing either number
// means working them out again.
constexpr double kConfirm = 5.0;
constexpr double kRelease = 10.0;

struct Pick {
  LeadOnPickEntry entry;
  bool Update(std::uint32_t lines, const std::string& subject, double now, bool occupied = false,
              bool present = false, bool force = false) {
    // The force flag moves ahead of occupied and present here, while Update takes it last so that
    // most calls can leave it out.
    return UpdateLeadOnPick(entry, lines, subject, force, occupied, present, now, kConfirm, kRelease);
  }
};

TEST(UpdateLeadOnPick, NothingWantedHoldsNothing) {
  Pick pick;
  EXPECT_FALSE(pick.Update(0, "", 100));
  EXPECT_FALSE(pick.entry.held);
}

// BAW2 becomes the candidate at 101. At 105.9 it has waited 4.9 s and is refused, at 106 exactly 5
// s and is taken, so the limit itself counts as reached. The taken candidate is then cleared.
TEST(UpdateLeadOnPick, AFirstChoiceIsHeldAtOnceAndADifferentOneAfterFiveSeconds) {
  Pick pick;
  EXPECT_TRUE(pick.Update(1, "DLH1", 100, false, true));
  EXPECT_TRUE(pick.entry.held);
  EXPECT_EQ(pick.entry.lines, 1u);
  EXPECT_FALSE(pick.Update(2, "BAW2", 101));
  EXPECT_EQ(pick.entry.candidateLines, 2u);
  EXPECT_FALSE(pick.Update(2, "BAW2", 105.9));
  EXPECT_TRUE(pick.Update(2, "BAW2", 106));
  EXPECT_EQ(pick.entry.lines, 2u);
  EXPECT_EQ(pick.entry.subject, "BAW2");
  EXPECT_EQ(pick.entry.candidateLines, 0u);
}

TEST(UpdateLeadOnPick, ANewCandidateStartsItsFiveSecondsAgain) {
  Pick pick;
  pick.Update(1, "DLH1", 100);
  pick.Update(2, "BAW2", 101, false, false);
  // The subject stays BAW2 and the lines alone change, which is enough to restart the wait: 108.5
  // is 7.5 s after 101 but 4.5 s after 104.
  pick.Update(4, "BAW2", 104, false, false);
  EXPECT_FALSE(pick.Update(4, "BAW2", 108.5));
  EXPECT_TRUE(pick.Update(4, "BAW2", 109));
}

TEST(UpdateLeadOnPick, NotHandedToAnotherAircraftWhileBusy) {
  Pick pick;
  pick.Update(1, "DLH1", 100, false, true);
  EXPECT_FALSE(pick.Update(1, "BAW2", 101, false, true));
  EXPECT_FALSE(pick.Update(1, "BAW2", 120, false, true)) << "its own aircraft is still there";
  EXPECT_EQ(pick.entry.subject, "DLH1");
  EXPECT_FALSE(pick.Update(2, "DLH1", 126, false, true));
  EXPECT_TRUE(pick.Update(2, "DLH1", 131, false, true)) << "another line for the same aircraft, in its time";
}

TEST(UpdateLeadOnPick, AQuietChoiceIsLetGoUnlessItWasOccupied) {
  Pick pick;
  pick.Update(1, "DLH1", 100);
  EXPECT_FALSE(pick.Update(0, "", 101));
  EXPECT_FALSE(pick.Update(0, "", 110.9));
  EXPECT_TRUE(pick.Update(0, "", 111));
  EXPECT_FALSE(pick.entry.held);

  Pick latched;
  latched.Update(1, "DLH1", 100);
  latched.Update(1, "DLH1", 101, true);
  EXPECT_TRUE(latched.entry.latched);
  EXPECT_FALSE(latched.Update(0, "", 500));
  EXPECT_TRUE(latched.entry.held) << "no release while latched";
}

TEST(UpdateLeadOnPick, TheControllersPickReplacesEverything) {
  Pick pick;
  pick.Update(1, "DLH1", 100, true);
  // A forced pick skips the five seconds and drops the latch of the tick before. The return value
  // tells of a change, so the same pick forced again gives false.
  EXPECT_TRUE(pick.Update(6, "", 101, false, false, true));
  EXPECT_EQ(pick.entry.lines, 6u);
  EXPECT_FALSE(pick.entry.latched);
  EXPECT_FALSE(pick.Update(6, "", 102, false, false, true)) << "the same pick again";
  EXPECT_TRUE(pick.Update(0, "", 103, false, false, true));
  EXPECT_FALSE(pick.entry.held);
}

}  // namespace
