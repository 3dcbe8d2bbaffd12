// The rules about bar commands that went out without an answer: which status
// may settle a newer command, and when a state the service shows is told as
// a command of this scope that may have landed.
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

// The controller switches B1 again: its newest word.
void Queued(bool on, std::uint64_t stamp) { NoteBarCommandQueued(kKey, on, stamp); }

// A status read begun at `readBegan` shows B1 `serverOn`, judged at `now`.
ShownStateVerdict Shows(bool serverOn, std::int64_t readBegan = kOneSecond, std::int64_t now = kOneSecond,
                        bool newestPending = false) {
  return JudgeShownState(kKey, serverOn, readBegan, now, newestPending);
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

// The clear of 16:02:11 went out unanswered and the controller switched B1
// back on. A status that shows the bar out counts once the switch back's own
// outcome is in: taken by the service, or ended without being taken.
TEST_F(UnansweredCommands, ALateLandingCountsOnlyOnceTheNewerWordsOutcomeIsInAndOnlyOnce) {
  struct Case {
    const char* name;
    bool confirmNewer;   // the service confirmed the switch back
    bool newerPending;   // ... or it still waits for its outcome
    bool queuedAgain;    // the controller switched once more after that, still pending
    bool serverOn;       // what the status shows
    bool told;
  } cases[] = {
      {"not confirmed yet", false, true, false, false, false},
      {"confirmed, status shows the off", true, false, false, false, true},
      {"confirmed, status shows the newer on", true, false, false, true, false},
      {"ended without being taken (reverted, refused)", false, false, false, false, true},
      {"switched again since: judged against that", true, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unansweredBarCommands.clear();
    SentUnanswered(false, 1, "16:02:11");
    Queued(true, 2);
    if (c.confirmNewer) NoteBarStateConfirmed(kKey, true, 2, 0);
    if (c.queuedAgain) Queued(true, 3);
    const bool pending = c.newerPending || c.queuedAgain;
    const ShownStateVerdict verdict = Shows(c.serverOn, kOneSecond, kOneSecond, pending);
    EXPECT_EQ(verdict.landing.has_value(), c.told);
    if (verdict.landing) {
      EXPECT_FALSE(verdict.own);
      EXPECT_EQ(verdict.landing->sentAt, "16:02:11");
      EXPECT_TRUE(verdict.landing->relight);
    }
    EXPECT_FALSE(Shows(c.serverOn, kOneSecond, kOneSecond, pending).landing) << "told twice";
    EXPECT_TRUE(MayLandLate(kKey, true, kOneSecond)) << "a told command keeps its record while it may land";
  }
}

// Two clears went out unanswered before the switch back the service
// confirmed: a status that shows the bar out is told once, naming the older;
// the other landing too shows nothing new until the bar is switched back
// again, and is named then.
TEST_F(UnansweredCommands, OfTwoOlderCommandsOnlyOneIsToldPerSwitchTheyUndo) {
  SentUnanswered(false, 1, "16:02:11");
  SentUnanswered(false, 2, "16:02:15");
  Queued(true, 3);
  NoteBarStateConfirmed(kKey, true, 3, 0);
  const auto first = Shows(false).landing;
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->sentAt, "16:02:11") << "the older goes first";
  EXPECT_FALSE(Shows(false).landing) << "the same state shown again";

  Queued(true, 4);
  NoteBarStateConfirmed(kKey, true, 4, 0);
  const auto second = Shows(false).landing;
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->sentAt, "16:02:15") << "the one not named yet";

  Queued(true, 5);
  NoteBarStateConfirmed(kKey, true, 5, 0);
  const auto third = Shows(false).landing;
  ASSERT_TRUE(third.has_value()) << "both may still land";
  EXPECT_EQ(third->sentAt, "16:02:11");
}

// The switch back is confirmed at 10 s. A status whose read began before
// that may have been taken before the service applied it (its answer can be
// handled after the acknowledgement): it shows the older state without the
// older command having landed, and tells nothing but that a later read is
// needed; that read does.
TEST_F(UnansweredCommands, OnlyAReadBegunAfterTheConfirmationTellsALateLanding) {
  constexpr std::int64_t kConfirmedAt = 10 * kOneSecond;
  constexpr std::int64_t kNow = kConfirmedAt + 2 * kOneSecond;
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
    Queued(true, 2);
    NoteBarStateConfirmed(kKey, true, 2, kConfirmedAt);
    EXPECT_FALSE(Shows(true, c.readBegan, kNow).readAgain) << "the newer state shown needs no other read";
    const ShownStateVerdict verdict = Shows(false, c.readBegan, kNow);
    EXPECT_EQ(verdict.readAgain, !c.told);
    EXPECT_EQ(verdict.landing.has_value(), c.told);
    if (!c.told) {
      EXPECT_TRUE(Shows(false, kConfirmedAt + kOneSecond, kNow).landing) << "a later read that shows it still tells it";
    }
  }
  // Confirmed again later: a read begun after the first confirmation still
  // shows the older command undoing that one.
  unansweredBarCommands.clear();
  SentUnanswered(false, 1, "16:02:11");
  Queued(true, 2);
  NoteBarStateConfirmed(kKey, true, 2, kConfirmedAt);
  NoteBarStateConfirmed(kKey, true, 2, kConfirmedAt + 5 * kOneSecond);
  EXPECT_TRUE(Shows(false, kConfirmedAt + kOneSecond, kConfirmedAt + 6 * kOneSecond).landing);
}

// The clear B1 went out, ended unanswered and was reverted with the
// controller told "not confirmed"; then a status shows a state. Whoever put
// it there, it may be that clear.
TEST_F(UnansweredCommands, ACommandToldNotConfirmedMayHaveLandedOnceWhenItsStateComesToShow) {
  struct Case {
    const char* name;
    bool told;          // the revert told the controller
    bool shownAtTold;   // what the bar showed then, as the service had it
    bool queuedNewer;   // the bar was switched ON again since, still pending
    bool confirmNewer;  // ... and the service confirmed that ON
    bool serverOn;      // what the status shows
    std::int64_t at;    // when the status is applied
    bool lands;
    bool own;
  } cases[] = {
      {"told, the status shows the clear", true, true, false, false, false, kOneSecond, true, true},
      {"never told", false, true, false, false, false, kOneSecond, false, false},
      {"the status shows the bar lit", true, true, false, false, true, kOneSecond, false, false},
      {"told while the service already showed it out", true, false, false, false, false, kOneSecond, false, false},
      {"switched again since", true, true, true, false, false, kOneSecond, false, false},
      {"a confirmed newer ON undone: an older command's landing", true, true, true, true, false, kOneSecond, true,
       false},
      {"past the window", true, true, false, false, false, kLateLandingWindowNs + 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unansweredBarCommands.clear();
    SentUnanswered(false, 1);
    if (c.told) NoteBarCommandToldUnconfirmed(kKey, false, 1, c.shownAtTold);
    if (c.queuedNewer) Queued(true, 2);
    if (c.confirmNewer) NoteBarStateConfirmed(kKey, true, 2, 0);
    const ShownStateVerdict verdict = Shows(c.serverOn, c.at, c.at, c.queuedNewer && !c.confirmNewer);
    EXPECT_EQ(verdict.landing.has_value(), c.lands);
    if (verdict.landing) {
      EXPECT_EQ(verdict.own, c.own);
      EXPECT_TRUE(verdict.landing->relight);
    }
    EXPECT_FALSE(Shows(c.serverOn, c.at, c.at, c.queuedNewer && !c.confirmNewer).landing) << "told twice";
  }
  // Told of another command of the bar (another stamp) marks nothing.
  unansweredBarCommands.clear();
  SentUnanswered(false, 1);
  NoteBarCommandToldUnconfirmed(kKey, false, 2, true);
  EXPECT_FALSE(Shows(false).landing);
}

// The controller clears B1 and switches it back on at once; the clear gets
// no answer, nor does the switch-on sent after it, which is reverted with
// the bar still lit at the service and told not confirmed. Each state the
// service then comes to show is told once, as what may have landed: the
// clear after the later switch, then the switch-on itself.
TEST_F(UnansweredCommands, AfterAnUnansweredSwitchBackBothCommandsKeepTheirRecords) {
  NoteBarCommandSent(kKey, false, 1, false, "16:02:11");
  Queued(true, 2);
  NoteBarCommandEnded(kKey, false, 1, /*answered=*/false, 0);
  NoteBarCommandSent(kKey, true, 2, false, "16:02:16");
  NoteBarCommandEnded(kKey, true, 2, /*answered=*/false, 0);
  NoteBarCommandToldUnconfirmed(kKey, true, 2, /*shown=*/true);
  struct Step {
    const char* name;
    bool serverOn;
    bool told;
    bool own;
    const char* sentAt;
  } steps[] = {
      {"lit, as before the clear", true, false, false, ""},
      {"the clear landing", false, true, false, "16:02:11"},
      {"out again", false, false, false, ""},
      {"the switch-on landing", true, true, true, "16:02:16"},
      {"lit again", true, false, false, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const ShownStateVerdict verdict = Shows(s.serverOn);
    ASSERT_EQ(verdict.landing.has_value(), s.told);
    if (verdict.landing) {
      EXPECT_EQ(verdict.own, s.own);
      EXPECT_EQ(verdict.landing->sentAt, s.sentAt);
    }
  }
  EXPECT_TRUE(MayLandLate(kKey, true, kOneSecond));
  EXPECT_TRUE(MayLandLate(kKey, false, kOneSecond));
}

// The clear of 16:02:11 is told not confirmed, and the bar comes to show out
// (anyone's switch): told as the clear that may have landed. The controller,
// or the clear's re-light, switches it back on and the service confirms it.
// The clear may still land all along: its record outlives what matched it
// before, and its landing over the confirmed ON is told too.
TEST_F(UnansweredCommands, ACommandThatSeemedToLandKeepsItsRecordForItsWholeWindow) {
  SentUnanswered(false, 1, "16:02:11");
  NoteBarCommandToldUnconfirmed(kKey, false, 1, /*shown=*/true);
  const auto seemed = Shows(false).landing;
  ASSERT_TRUE(seemed.has_value());
  Queued(true, 2);
  EXPECT_FALSE(Shows(false, kOneSecond, kOneSecond, /*newestPending=*/true).landing) << "the ON on its way";
  NoteBarStateConfirmed(kKey, true, 2, 2 * kOneSecond);
  EXPECT_FALSE(Shows(true, 3 * kOneSecond, 3 * kOneSecond).landing);
  const auto landed = Shows(false, 20 * kOneSecond, 20 * kOneSecond).landing;
  ASSERT_TRUE(landed.has_value());
  EXPECT_EQ(landed->sentAt, "16:02:11");
  EXPECT_TRUE(landed->relight);
  EXPECT_FALSE(Shows(false, 21 * kOneSecond, 21 * kOneSecond).landing) << "told twice for the same ON";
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
    NoteBarCommandToldUnconfirmed(kKey, false, 1, /*shown=*/true);
    Queued(false, 2);
    NoteBarCommandSent(kKey, false, 2, true, "16:02:30");
    NoteBarCommandEnded(kKey, false, 2, /*answered=*/true, 0);
    NoteBarStateConfirmed(kKey, false, 2, 0);
    if (c.steps >= 2) Queued(true, 3);
    if (c.steps >= 3) NoteBarStateConfirmed(kKey, true, 3, 0);

    const ShownStateVerdict verdict = Shows(false, kOneSecond, kOneSecond, /*newestPending=*/c.steps == 2);
    ASSERT_EQ(verdict.landing.has_value(), c.told);
    if (verdict.landing) {
      EXPECT_FALSE(verdict.own);
      EXPECT_EQ(verdict.landing->sentAt, "16:02:11");
      EXPECT_TRUE(verdict.landing->relight);
    }
    EXPECT_TRUE(MayLandLate(kKey, true, kOneSecond)) << "forgotten while it may still land";
  }
}

// A status that shows the command's state while its request runs settles it:
// its end then says so, whatever the answer, and whether an older command of
// that state, still able to land, may have made what was shown.
TEST_F(UnansweredCommands, TheEndOfARequestSaysWhetherAStatusSettledItMeanwhileAndWhatElseMayHave) {
  struct Case {
    const char* name;
    bool olderOfItsState;  // an older clear, ended unanswered, may still land
    bool statusShown;      // a status showed the clear while the request ran
    CommandEnd end;
  } cases[] = {
      {"no status came", false, false, CommandEnd::kOpen},
      {"settled", false, true, CommandEnd::kSettled},
      {"settled, an older clear may have made it", true, true, CommandEnd::kSettledByOlder},
      {"an older clear, no status", true, false, CommandEnd::kOpen},
  };
  for (const Case& c : cases) {
    for (const bool answered : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (answered ? ", answered" : ", unanswered"));
      unansweredBarCommands.clear();
      if (c.olderOfItsState) SentUnanswered(false, 1, "16:02:05");
      NoteBarCommandSent(kKey, false, 2, false, "16:02:11");
      if (c.statusShown) NoteBarStateConfirmed(kKey, false, 2, 0);
      EXPECT_EQ(NoteBarCommandEnded(kKey, false, 2, answered, 0), c.end);
    }
  }
}

TEST_F(UnansweredCommands, AConfirmedStateLeavesTheRecordsOfCommandsThatMayStillLand) {
  struct Case {
    const char* name;
    std::uint64_t confirmed;  // stamp of the command the service confirmed ON
  } cases[] = {{"the command itself: what showed may be anyone's", 1}, {"a newer one of its state", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unansweredBarCommands.clear();
    SentUnanswered(true, 1);
    NoteBarStateConfirmed(kKey, true, c.confirmed, 0);
    EXPECT_TRUE(MayLandLate(kKey, false, kOneSecond));
  }
}

TEST_F(UnansweredCommands, TheTextsSayWhatIsKnown) {
  EXPECT_EQ(LateLandingText("A1", "KROC", false, "16:02:11"),
            "A1 @ KROC: OFF at the service now - your clear of 16:02:11 may have landed after your later switch");
  EXPECT_EQ(LateLandingText("A1", "KROC", true, "16:02:11"),
            "A1 @ KROC: ON at the service now - your switch-on of 16:02:11 may have landed after your later switch");
  EXPECT_EQ(MayHaveLandedText("A1", "KROC", false), "A1 @ KROC: OFF at the service now - your clear may have landed late");
  EXPECT_EQ(MayHaveLandedText("A1", "KROC", true),
            "A1 @ KROC: ON at the service now - your switch-on may have landed late");
}

}  // namespace
