// The controller's FTG words as the queue, the worker and the emergency stop
// keep them: which is a flight's newest, what a word not taken shows, which
// word a held-back newer one gives the place back to, which words in doubt a
// newer one overtakes, and which flights an emergency stop must stop.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "state/ftg_words.h"
#include "state/shared_state.h"
#include "state_fixture.h"

namespace {

class FtgWords : public LockedStateTest {
 protected:
  FtgWords() {
    FtgServerState state;
    state.active = {"DLH1", "BAW2"};
    state.sessions["DLH1"].by = "EDDF_TWR";
    state.routes["DLH1"] = {7, 8};
    state.greens = {7, 8};
    ftgStateByAirport["EDDF"] = state;
  }

  // Queues `op` for DLH1 at EDDF and returns it as queued (with its word).
  static FtgOp Queued(FtgOp op, const std::string& callsign = "DLH1") {
    op.icao = "EDDF";
    op.callsign = callsign;
    QueueFtgOp(op);
    return ftgOutbox.back();
  }
  static FtgOp Stop() { return FtgOp{.kind = "route", .flag = true}; }
  static FtgOp Go() { return FtgOp{.kind = "route", .edges = {7, 8}, .rev = "p1", .resume = true}; }
  static FtgOp Clear() { return FtgOp{.kind = "route", .rev = "p1"}; }
  static FtgOp End() { return FtgOp{.kind = "cancel"}; }

  static const FtgServerState& Shown() { return ftgStateByAirport.at("EDDF"); }
};

TEST_F(FtgWords, EachWordIsNamedAndNumberedAndOnlyStopsClearsAndEndsShowAtOnce) {
  const FtgOp window = Queued(FtgOp{.kind = "window"});
  EXPECT_EQ(window.word, 0u) << "a window is no word";
  EXPECT_EQ(FtgWordName(window), "");
  const FtgOp go = Queued(Go());
  EXPECT_EQ(FtgWordName(go), "GO");
  EXPECT_EQ(FtgWordName(FtgOp{.kind = "route", .edges = {1}}), "route");
  EXPECT_EQ(Shown().routes.at("DLH1"), (std::vector<std::int32_t>{7, 8})) << "a GO shows nothing yet";
  const FtgOp stop = Queued(Stop());
  EXPECT_GT(stop.word, go.word);
  EXPECT_EQ(FtgWordName(stop), "STOP");
  EXPECT_TRUE(IsNewestFtgWord(stop));
  EXPECT_FALSE(IsNewestFtgWord(go));
  EXPECT_EQ(Shown().routes.count("DLH1"), 0u);
  EXPECT_EQ(Shown().sessions.at("DLH1").stop, "stop");
  const FtgOp end = Queued(End());
  EXPECT_EQ(FtgWordName(end), "END");
  EXPECT_EQ(Shown().sessions.at("DLH1").stop, "") << "an end is not a stop";
  EXPECT_EQ(FtgWordName(Queued(Clear(), "BAW2")), "CLEAR");
}

// A newer word that does not go (held back, withdrawn, refused) gives the
// older one still alive its place back; one replaced for good (a kept stop
// a GO replaced) goes; a word taken makes the older ones go.
TEST_F(FtgWords, AForgottenNewerWordGivesTheOlderItsPlaceBack) {
  const FtgOp stop = Queued(Stop());
  const FtgOp go = Queued(Go());
  ASSERT_TRUE(IsNewestFtgWord(go));
  EXPECT_EQ(ShownFtgWord(ftgWords.at("EDDF|DLH1"))->seq, stop.word) << "a GO not taken shows nothing";
  EXPECT_TRUE(ForgetFtgWord(go));
  EXPECT_TRUE(IsNewestFtgWord(stop));
  EXPECT_FALSE(ForgetFtgWord(go)) << "once";

  const FtgOp clear = Queued(Clear());
  EXPECT_FALSE(ForgetFtgWord(stop)) << "an older word replaced goes without showing the flight anew";
  EXPECT_TRUE(IsNewestFtgWord(clear));
  RestoreFtgWord(stop);
  EXPECT_TRUE(IsNewestFtgWord(clear)) << "restored in its place, behind the newer one";
  EXPECT_TRUE(ForgetFtgWord(clear));
  EXPECT_TRUE(IsNewestFtgWord(stop));

  const FtgOp end = Queued(End());
  EXPECT_TRUE(NoteFtgWordTaken(end, 50.0));
  ASSERT_EQ(ftgWords.at("EDDF|DLH1").size(), 1u) << "the end came after the stop";
  EXPECT_EQ(ftgWords.at("EDDF|DLH1").back().takenAt, 50.0);
  EXPECT_TRUE(ForgetFtgWord(end));
  EXPECT_EQ(ftgWords.count("EDDF|DLH1"), 0u);
}

// A word in doubt is overtaken by a newer word of the other effect that the
// service took, and no longer by one of its own effect taken after that.
TEST_F(FtgWords, AWordInDoubtIsOvertakenOnlyByANewerWordOfTheOtherEffect) {
  const FtgOp stop = Queued(Stop());
  NoteFtgWordWentOut(stop, "12:00:01");
  NoteFtgWordEnded(stop, false, 10.0);
  ASSERT_EQ(ftgWordsInDoubt.size(), 1u);
  EXPECT_EQ(ftgWordsInDoubt[0].landsUntil, 10.0 + kFtgLateLandingWindowSeconds);

  const FtgOp go = Queued(Go());
  NoteFtgWordWentOut(go, "12:00:05");
  EXPECT_EQ(ftgWordsInDoubt.size(), 2u);
  EXPECT_TRUE(NoteFtgWordTaken(go, 20.0));
  ASSERT_EQ(ftgWordsInDoubt.size(), 1u) << "the GO's outcome is known";
  EXPECT_EQ(ftgWordsInDoubt[0].overtakenAt, 20.0);
  EXPECT_EQ(ftgWordsInDoubt[0].overtakenBy, "GO");

  const FtgOp again = Queued(Stop());
  EXPECT_TRUE(NoteFtgWordTaken(again, 30.0));
  EXPECT_EQ(ftgWordsInDoubt[0].overtakenAt, kFtgWordNotTaken) << "a landing would show the newest word";

  // A whole answer tells; none keeps it in doubt for its window.
  const FtgOp clear = Queued(Clear(), "BAW2");
  NoteFtgWordWentOut(clear, "12:00:09");
  NoteFtgWordEnded(clear, true, 31.0);
  EXPECT_EQ(ftgWordsInDoubt.size(), 1u);
  ExpireFtgWordsInDoubt(10.0 + kFtgLateLandingWindowSeconds);
  EXPECT_EQ(ftgWordsInDoubt.size(), 1u);
  ExpireFtgWordsInDoubt(10.1 + kFtgLateLandingWindowSeconds);
  EXPECT_TRUE(ftgWordsInDoubt.empty());
}

// In doubt, stop: every word alive but an end the service took, and every
// word in doubt within its minute, of that airport only.
TEST_F(FtgWords, TheFlightsAnEmergencyStopMustStop) {
  const FtgOp go = Queued(Go(), "GO1");
  const FtgOp stop = Queued(Stop(), "STP2");
  NoteFtgWordTaken(stop, 5.0);
  const FtgOp end = Queued(End(), "END3");
  NoteFtgWordTaken(end, 5.0);
  const FtgOp pendingEnd = Queued(End(), "END4");
  const FtgOp cutShort = Queued(Go(), "CUT5");
  NoteFtgWordWentOut(cutShort, "12:00:00");
  ForgetFtgWord(cutShort);
  NoteFtgWordEnded(cutShort, false, 10.0);
  const FtgOp late = Queued(Go(), "OLD6");
  NoteFtgWordWentOut(late, "11:00:00");
  ForgetFtgWord(late);
  NoteFtgWordEnded(late, false, -100.0);
  FtgOp elsewhere = Go();
  elsewhere.icao = "EDDB";
  elsewhere.callsign = "OTH7";
  QueueFtgOp(elsewhere);
  EXPECT_EQ(FtgFlightsInDoubt("EDDF", 20.0), (std::vector<std::string>{"CUT5", "END4", "GO1", "STP2"}));
  EXPECT_EQ(FtgFlightsInDoubt("EDDB", 20.0), std::vector<std::string>{"OTH7"});
  EXPECT_TRUE(FtgFlightsInDoubt("EDD", 20.0).empty());
}

TEST(FtgLateLandingText, SaysWhatTheServiceShowsAndWhatMayHaveLanded) {
  struct Case {
    FtgWordKind kind;
    const char* name;
    const char* newer;
    const char* text;
  };
  const Case cases[] = {
      {FtgWordKind::kStop, "STOP", "GO",
       "ASA123 @ KROC: stopped at the service now - your STOP of 12:00:01 may have landed after your GO"},
      {FtgWordKind::kRoute, "GO", "STOP",
       "ASA123 @ KROC: route lit at the service now - your GO of 12:00:01 may have landed after your STOP"},
      {FtgWordKind::kClear, "CLEAR", "route",
       "ASA123 @ KROC: route cleared at the service now - your CLEAR of 12:00:01 may have landed after your route"},
      {FtgWordKind::kEnd, "END", "GO",
       "ASA123 @ KROC: session ended at the service now - your END of 12:00:01 may have landed after your GO"},
  };
  for (const Case& c : cases) {
    FtgWordInDoubt word;
    word.kind = c.kind;
    word.name = c.name;
    word.sentAt = "12:00:01";
    word.overtakenBy = c.newer;
    EXPECT_EQ(FtgLateLandingText("KROC", "ASA123", word), c.text);
  }
  FtgWordInDoubt word;
  word.name = "STOP";
  EXPECT_EQ(FtgLateLandingText("KROC", "A\x1B" "B", word).rfind("AB @ KROC: ", 0), 0u) << "the callsign is cleaned";
}

}  // namespace
