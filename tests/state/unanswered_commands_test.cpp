// The rules about bar commands that went out without an answer: which status
// may settle a newer command, and when a late landing is told.
#include <gtest/gtest.h>

#include "state/unanswered_commands.h"
#include "state_fixture.h"

namespace {

constexpr std::int64_t kOneSecond = 1'000'000'000;
const std::string kKey = "EDDF\x1F" "B1";

class UnansweredCommands : public ::testing::Test {
 protected:
  UnansweredCommands() { ResetSharedState(); }
  ~UnansweredCommands() override { ResetSharedState(); }
};

TEST_F(UnansweredCommands, AnOlderCommandOfTheOtherStateKeepsANewerOneFromSettlingWhileItMayLand) {
  NoteBarCommandSent(kKey, false, 1);  // off goes out
  EXPECT_TRUE(MayLandLate(kKey, true, 0)) << "in flight";
  EXPECT_FALSE(MayLandLate(kKey, false, 0)) << "the same state lands as the newer one does";

  NoteBarCommandEnded(kKey, false, 1, /*answered=*/false, 100 * kOneSecond);
  EXPECT_TRUE(MayLandLate(kKey, true, 100 * kOneSecond + kLateLandingWindowNs));
  EXPECT_FALSE(MayLandLate(kKey, true, 100 * kOneSecond + kLateLandingWindowNs + 1)) << "past the window";

  ExpireUnansweredCommands(100 * kOneSecond + kLateLandingWindowNs + 1);
  EXPECT_TRUE(unansweredBarCommands.empty());
}

TEST_F(UnansweredCommands, AnAnsweredCommandCannotLandLater) {
  NoteBarCommandSent(kKey, false, 1);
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
    NoteBarCommandSent(kKey, false, 1);
    NoteBarCommandEnded(kKey, false, 1, /*answered=*/false, 0);
    if (c.confirmNewer) NoteBarStateConfirmed(kKey, true);
    if (c.queuedAgain) NoteBarCommandQueued(kKey);
    EXPECT_EQ(TakeLateLanding(kKey, c.serverOn, kOneSecond), c.told);
    EXPECT_FALSE(TakeLateLanding(kKey, c.serverOn, kOneSecond)) << "told twice";
  }
}

// The clear B1 went out, ended unanswered and was reverted with the
// controller told "not confirmed"; then a status shows a state.
TEST_F(UnansweredCommands, ACommandToldNotConfirmedLandsAsItsOwnOnlyOnceAndOnlyWhileItMayLand) {
  constexpr std::int64_t kRelight = 45 * kOneSecond;
  struct Case {
    const char* name;
    bool told;          // the revert told the controller
    bool confirmNewer;  // a newer ON was confirmed since
    bool serverOn;      // what the status shows
    std::int64_t at;    // when the status is applied
    bool lands;
  } cases[] = {
      {"told, the status shows the clear", true, false, false, kOneSecond, true},
      {"never told", false, false, false, kOneSecond, false},
      {"the status shows the bar lit", true, false, true, kOneSecond, false},
      {"overtaken by a confirmed newer ON", true, true, false, kOneSecond, false},
      {"past the window", true, false, false, kLateLandingWindowNs + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unansweredBarCommands.clear();
    NoteBarCommandSent(kKey, false, 1);
    NoteBarCommandEnded(kKey, false, 1, /*answered=*/false, 0);
    if (c.told) NoteBarCommandToldUnconfirmed(kKey, false, 1, kRelight);
    if (c.confirmNewer) NoteBarStateConfirmed(kKey, true);
    std::int64_t relight = -1;
    EXPECT_EQ(TakeOwnLateLanding(kKey, c.serverOn, c.at, relight), c.lands);
    if (c.lands) EXPECT_EQ(relight, kRelight);
    EXPECT_FALSE(TakeOwnLateLanding(kKey, c.serverOn, c.at, relight)) << "taken twice";
  }
  // Told of another command of the bar (another stamp) marks nothing.
  unansweredBarCommands.clear();
  NoteBarCommandSent(kKey, false, 1);
  NoteBarCommandEnded(kKey, false, 1, /*answered=*/false, 0);
  NoteBarCommandToldUnconfirmed(kKey, false, 2, kRelight);
  std::int64_t relight = 0;
  EXPECT_FALSE(TakeOwnLateLanding(kKey, false, kOneSecond, relight));
}

// A status that shows the command's state while its request runs settles it:
// its end then says so, whatever the answer.
TEST_F(UnansweredCommands, TheEndOfARequestSaysWhetherAStatusSettledItMeanwhile) {
  for (const bool answered : {true, false}) {
    SCOPED_TRACE(answered ? "answered" : "unanswered");
    unansweredBarCommands.clear();
    NoteBarCommandSent(kKey, false, 1);
    NoteBarStateConfirmed(kKey, false);
    EXPECT_TRUE(NoteBarCommandEnded(kKey, false, 1, answered, 0));
    NoteBarCommandSent(kKey, false, 2);
    EXPECT_FALSE(NoteBarCommandEnded(kKey, false, 2, answered, 0)) << "no status came";
  }
}

TEST_F(UnansweredCommands, ConfirmingAStateForgetsAnUnansweredCommandOfThatState) {
  NoteBarCommandSent(kKey, true, 1);
  NoteBarCommandEnded(kKey, true, 1, /*answered=*/false, 0);
  NoteBarStateConfirmed(kKey, true);
  EXPECT_TRUE(unansweredBarCommands.empty());
}

TEST_F(UnansweredCommands, TheTextNamesTheBarAndItsState) {
  EXPECT_EQ(LateLandingText("B1", "EDDF", false),
            "B1 @ EDDF: switched OFF by your earlier command, which reached the server late - your last switch did "
            "not stand");
  EXPECT_EQ(AppliedAfterAllText("B1", "EDDF", false),
            "B1 @ EDDF: switched OFF after all - the server applied your command late");
}

}  // namespace
