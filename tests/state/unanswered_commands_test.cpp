// The rules about bar commands that went out without an answer: which status
// may settle a newer command, and when a late landing is told.
#include <gtest/gtest.h>

#include "state/unanswered_commands.h"
#include "state_fixture.h"

namespace {

constexpr std::int64_t kOneSecond = 1'000'000'000;
const std::string kKey = "EDDF\x1F" "B1";

// The command `stamp` of B1 goes out (a clear with its re-light armed when
// `on` is false) and ends without an answer at 0.
void SentUnanswered(bool on, std::uint64_t stamp, const std::string& sentAt = "16:02:11") {
  NoteBarCommandSent(kKey, on, stamp, !on, sentAt);
  NoteBarCommandEnded(kKey, on, stamp, /*answered=*/false, 0);
}

class UnansweredCommands : public ::testing::Test {
 protected:
  UnansweredCommands() { ResetSharedState(); }
  ~UnansweredCommands() override { ResetSharedState(); }
};

TEST_F(UnansweredCommands, AnOlderCommandOfTheOtherStateKeepsANewerOneFromSettlingWhileItMayLand) {
  NoteBarCommandSent(kKey, false, 1, true, "16:02:11");  // off goes out
  EXPECT_TRUE(MayLandLate(kKey, true, 0)) << "in flight";
  EXPECT_FALSE(MayLandLate(kKey, false, 0)) << "the same state lands as the newer one does";

  NoteBarCommandEnded(kKey, false, 1, /*answered=*/false, 100 * kOneSecond);
  EXPECT_TRUE(MayLandLate(kKey, true, 100 * kOneSecond + kLateLandingWindowNs));
  EXPECT_FALSE(MayLandLate(kKey, true, 100 * kOneSecond + kLateLandingWindowNs + 1)) << "past the window";

  ExpireUnansweredCommands(100 * kOneSecond + kLateLandingWindowNs + 1);
  EXPECT_TRUE(unansweredBarCommands.empty());
}

TEST_F(UnansweredCommands, AnAnsweredCommandCannotLandLater) {
  NoteBarCommandSent(kKey, false, 1, true, "16:02:11");
  NoteBarCommandEnded(kKey, false, 2, /*answered=*/true, 0);  // another command's end
  EXPECT_TRUE(MayLandLate(kKey, true, 0));
  NoteBarCommandEnded(kKey, false, 1, /*answered=*/true, 0);
  EXPECT_FALSE(MayLandLate(kKey, true, 0));
  EXPECT_TRUE(unansweredBarCommands.empty());
}

TEST_F(UnansweredCommands, ALateLandingCountsOnlyAgainstAConfirmedNewerCommandAndOnlyOnce) {
  struct Case {
    const char* name;
    bool confirmNewer;  // the service confirmed the switch back
    bool queuedAgain;   // the controller switched once more after that
    bool serverOn;      // what the status shows
    bool told;
  } cases[] = {
      {"not confirmed yet", false, false, false, false},
      {"confirmed, status shows the late off", true, false, false, true},
      {"confirmed, status shows the newer on", true, false, true, false},
      {"switched again since: judged against that", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unansweredBarCommands.clear();
    SentUnanswered(false, 1, "16:02:11");
    NoteBarCommandQueued(kKey);
    if (c.confirmNewer) NoteBarStateConfirmed(kKey, true, 2, 0);
    if (c.queuedAgain) NoteBarCommandQueued(kKey);
    const auto landed = TakeLateLanding(kKey, c.serverOn, kOneSecond, kOneSecond);
    EXPECT_EQ(landed.has_value(), c.told);
    if (landed) {
      EXPECT_EQ(landed->sentAt, "16:02:11");
      EXPECT_TRUE(landed->relight);
    }
    EXPECT_FALSE(TakeLateLanding(kKey, c.serverOn, kOneSecond, kOneSecond)) << "told twice";
  }
}

// Two clears went out unanswered before the switch back the service
// confirmed: a status that shows the bar out is one of them landing, told
// once; the other landing too would change nothing shown, until the bar is
// switched back again.
TEST_F(UnansweredCommands, OfTwoOlderCommandsOnlyOneIsToldPerSwitchTheyUndo) {
  SentUnanswered(false, 1, "16:02:11");
  SentUnanswered(false, 2, "16:02:15");
  NoteBarCommandQueued(kKey);
  NoteBarStateConfirmed(kKey, true, 3, 0);
  const auto first = TakeLateLanding(kKey, false, kOneSecond, kOneSecond);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->sentAt, "16:02:11") << "the older goes first";
  EXPECT_FALSE(TakeLateLanding(kKey, false, kOneSecond, kOneSecond)) << "the same state shown again";

  NoteBarCommandQueued(kKey);
  NoteBarStateConfirmed(kKey, true, 4, 0);
  const auto second = TakeLateLanding(kKey, false, kOneSecond, kOneSecond);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->sentAt, "16:02:15");
}

// The switch back is confirmed at 10 s. A status whose read began before
// that may have been taken before the service applied it (its answer can be
// handled after the acknowledgement): it shows the older state without the
// older command having landed, and tells nothing but that a later read is
// needed; that read does.
TEST_F(UnansweredCommands, OnlyAReadBegunAfterTheConfirmationTellsALateLanding) {
  constexpr std::int64_t kConfirmedAt = 10 * kOneSecond;
  struct Case {
    const char* name;
    std::int64_t readBegan;
    bool told;
  } cases[] = {
      {"begun before the acknowledgement came", kConfirmedAt - 1, false},
      {"begun as it came", kConfirmedAt, true},
      {"begun after", kConfirmedAt + kOneSecond, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unansweredBarCommands.clear();
    SentUnanswered(false, 1, "16:02:11");
    NoteBarCommandQueued(kKey);
    NoteBarStateConfirmed(kKey, true, 2, kConfirmedAt);
    EXPECT_EQ(LandingNeedsALaterRead(kKey, false, c.readBegan, kConfirmedAt + 2 * kOneSecond), !c.told);
    EXPECT_FALSE(LandingNeedsALaterRead(kKey, true, c.readBegan, kConfirmedAt + 2 * kOneSecond))
        << "the newer state shown needs no other read";
    EXPECT_EQ(TakeLateLanding(kKey, false, c.readBegan, kConfirmedAt + 2 * kOneSecond).has_value(), c.told);
    if (!c.told) {
      EXPECT_TRUE(TakeLateLanding(kKey, false, kConfirmedAt + kOneSecond, kConfirmedAt + 2 * kOneSecond))
          << "a later read that shows it still tells it";
    }
  }
  // Confirmed again later: a read begun after the first confirmation still
  // shows the older command undoing that one.
  unansweredBarCommands.clear();
  SentUnanswered(false, 1, "16:02:11");
  NoteBarCommandQueued(kKey);
  NoteBarStateConfirmed(kKey, true, 2, kConfirmedAt);
  NoteBarStateConfirmed(kKey, true, 2, kConfirmedAt + 5 * kOneSecond);
  EXPECT_TRUE(TakeLateLanding(kKey, false, kConfirmedAt + kOneSecond, kConfirmedAt + 6 * kOneSecond));
}

// The clear B1 went out, ended unanswered and was reverted with the
// controller told "not confirmed"; then a status shows a state. Whoever put
// it there, it may be that clear.
TEST_F(UnansweredCommands, ACommandToldNotConfirmedMayHaveLandedOnlyOnceAndOnlyWhileNothingNewerCame) {
  struct Case {
    const char* name;
    bool told;          // the revert told the controller
    bool queuedNewer;   // the bar was switched again since
    bool confirmNewer;  // ... and the service confirmed that ON
    bool serverOn;      // what the status shows
    std::int64_t at;    // when the status is applied
    bool lands;
  } cases[] = {
      {"told, the status shows the clear", true, false, false, false, kOneSecond, true},
      {"never told", false, false, false, false, kOneSecond, false},
      {"the status shows the bar lit", true, false, false, true, kOneSecond, false},
      {"switched again since", true, true, false, false, kOneSecond, false},
      {"overtaken by a confirmed newer ON", true, true, true, false, kOneSecond, false},
      {"past the window", true, false, false, false, kLateLandingWindowNs + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unansweredBarCommands.clear();
    SentUnanswered(false, 1);
    if (c.told) NoteBarCommandToldUnconfirmed(kKey, false, 1);
    if (c.queuedNewer) NoteBarCommandQueued(kKey);
    if (c.confirmNewer) NoteBarStateConfirmed(kKey, true, 2, 0);
    const auto landed = TakeOwnLateLanding(kKey, c.serverOn, c.at);
    EXPECT_EQ(landed.has_value(), c.lands);
    if (landed) {
      EXPECT_TRUE(landed->relight);
    }
    EXPECT_FALSE(TakeOwnLateLanding(kKey, c.serverOn, c.at)) << "taken twice";
  }
  // Told of another command of the bar (another stamp) marks nothing.
  unansweredBarCommands.clear();
  SentUnanswered(false, 1);
  NoteBarCommandToldUnconfirmed(kKey, false, 2);
  EXPECT_FALSE(TakeOwnLateLanding(kKey, false, kOneSecond));
}

// The clear of 16:02:11 is told not confirmed; the controller clears again
// (answered and confirmed), the clear's re-light goes ON. The first clear
// may still land all along: its record outlives the newer clear, shows
// nothing while the bar is meant dark, and is told once it undoes the ON the
// service confirmed.
TEST_F(UnansweredCommands, ACommandThatMayStillLandOutlivesNewerCommandsOfItsState) {
  struct Case {
    const char* name;
    int steps;  // of: the second clear confirmed, the re-light queued, the re-light confirmed
    bool told;
  } cases[] = {
      {"after the second clear only", 1, false},
      {"the re-light on its way", 2, false},
      {"the re-light confirmed", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unansweredBarCommands.clear();
    SentUnanswered(false, 1, "16:02:11");
    NoteBarCommandToldUnconfirmed(kKey, false, 1);
    NoteBarCommandQueued(kKey);
    NoteBarCommandSent(kKey, false, 2, true, "16:02:30");
    NoteBarCommandEnded(kKey, false, 2, /*answered=*/true, 0);
    NoteBarStateConfirmed(kKey, false, 2, 0);
    if (c.steps >= 2) NoteBarCommandQueued(kKey);
    if (c.steps >= 3) NoteBarStateConfirmed(kKey, true, 3, 0);

    EXPECT_FALSE(TakeOwnLateLanding(kKey, false, kOneSecond)) << "the newer clear stands for the dark bar";
    const auto landed = TakeLateLanding(kKey, false, kOneSecond, kOneSecond);
    ASSERT_EQ(landed.has_value(), c.told);
    if (landed) {
      EXPECT_EQ(landed->sentAt, "16:02:11");
      EXPECT_TRUE(landed->relight);
      EXPECT_TRUE(unansweredBarCommands.empty());
    } else {
      EXPECT_TRUE(MayLandLate(kKey, true, kOneSecond)) << "forgotten while it may still land";
    }
  }
}

// A status that shows the command's state while its request runs settles it:
// its end then says so, whatever the answer.
TEST_F(UnansweredCommands, TheEndOfARequestSaysWhetherAStatusSettledItMeanwhile) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "unanswered");
    unansweredBarCommands.clear();
    NoteBarCommandSent(kKey, false, 1, false, "16:02:11");
    NoteBarStateConfirmed(kKey, false, 1, 0);
    EXPECT_TRUE(NoteBarCommandEnded(kKey, false, 1, answered, 0));
    NoteBarCommandSent(kKey, false, 2, false, "16:02:12");
    EXPECT_FALSE(NoteBarCommandEnded(kKey, false, 2, answered, 0)) << "no status came";
  }
}

TEST_F(UnansweredCommands, ConfirmingACommandForgetsItsOwnUnansweredRecordOnly) {
  struct Case {
    const char* name;
    std::uint64_t confirmed;  // stamp of the command the service confirmed ON
    bool kept;
  } cases[] = {{"the command itself: it landed", 1, false}, {"a newer one of its state", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unansweredBarCommands.clear();
    SentUnanswered(true, 1);
    NoteBarStateConfirmed(kKey, true, c.confirmed, 0);
    EXPECT_EQ(MayLandLate(kKey, false, kOneSecond), c.kept);
  }
}

TEST_F(UnansweredCommands, TheTextsSayWhatIsKnown) {
  EXPECT_EQ(LateLandingText("A1", "KROC", false, "16:02:11"),
            "A1 @ KROC: your clear of 16:02:11 landed after your later switch - A1 is OFF at the service");
  EXPECT_EQ(LateLandingText("A1", "KROC", true, "16:02:11"),
            "A1 @ KROC: your switch-on of 16:02:11 landed after your later switch - A1 is ON at the service");
  EXPECT_EQ(MayHaveLandedText("A1", "KROC", false), "A1 @ KROC: OFF at the service now - your clear may have landed late");
  EXPECT_EQ(MayHaveLandedText("A1", "KROC", true),
            "A1 @ KROC: ON at the service now - your switch-on may have landed late");
}

}  // namespace
