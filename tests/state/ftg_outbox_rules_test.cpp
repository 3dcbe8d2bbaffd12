// The rules the FTG outbox decides by: which operations wait and why, the
// window gate with its merge into the last accepted window, and the back-off
// of failed windows.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "state/ftg_outbox.h"

namespace {

// Checks the outbox decisions as plain function calls with the time and status passed in, without
// shared state. GetFtgOpHoldReason answers 0 for an operation that may go. MergeTimeWindow accepts
// or refuses a window and may rewrite it in place; ApplyWindowUpdate adds the back-off and the
// comparison with the last accepted window. BackOffAfterFailure fills the retry record which that
// gate reads.
FtgOp Op(const std::string& kind) {
  FtgOp op;
  op.kind = kind;
  return op;
}

TEST(FtgOutboxRules, OnlyRoutesWithEdgesAndWindowsEverWait) {
  struct Case {
    const char* kind;
    // For a route, flag marks a stop, and missing edges make it a clear. The passed value lets a
    // window go although the status is stale.
    bool flag, edges, fresh, runwayMatches, passed;
    // 0 sends, 1 waits for a fresh status, 2 waits for matching runway data. A route with both
    // problems reports 2.
    int reason;
  };
  const Case cases[] = {
      {"route", false, true, true, true, false, 0},    {"route", false, true, false, true, false, 1},
      {"route", false, true, true, false, false, 2},   {"route", false, true, false, false, false, 2},
      {"route", true, true, false, false, false, 0},   // a stop goes whatever
      {"route", false, false, false, false, false, 0}, // a clear goes whatever
      {"window", false, true, false, false, false, 1}, {"window", false, true, false, false, true, 0},
      {"window", false, true, true, false, false, 0},  {"request", false, false, false, false, false, 0},
      {"cancel", false, false, false, false, false, 0}, {"handoff", false, false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetFtgOpHoldReason(Op(c.kind), c.flag, c.edges, c.fresh, c.runwayMatches, c.passed), c.reason)
        << c.kind << " flag " << c.flag << " edges " << c.edges << " fresh " << c.fresh << " runway "
        << c.runwayMatches << " passed " << c.passed;
  }
}

const std::vector<std::int32_t> kEdges = {4, 5, 6};
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// A position of 1e18 stands for no bar, so a real bar always compares as nearer.
FtgWindowAck Ack(double s0, double s1, const std::string& bar = "", double barAt = 1e18) {
  return FtgWindowAck{s0, s1, bar, barAt, kEdges, "p1", 7};
}

TEST(MergeTimeWindow, RefusesWindowsThatCannotBe) {
  const FtgWindowAck last = Ack(0, 100);
  // The status is fresh and a last window exists, so each refusal comes from the numbers
  // themselves. NaN makes every ordering comparison false, so a plain test for s0 being negative
  // or beyond s1 would let it through.
  for (const FtgWindow& bad : {FtgWindow{-1, 10}, FtgWindow{20, 10}, FtgWindow{0, kInfinity}, FtgWindow{kNotANumber, 10}}) {
    // The merge writes to its argument and the list elements are const, so each case needs a copy.
    FtgWindow window = bad;
    EXPECT_FALSE(MergeTimeWindow(window, &last, true, kEdges, "p1", 7)) << bad.s0 << " " << bad.s1;
  }
}

TEST(MergeTimeWindow, AFreshStatusTakesTheWindowAsItIs) {
  FtgWindow window{10, 300, "B1", 250};
  // With a fresh status neither the missing last window nor runway data 0 stands in the way.
  EXPECT_TRUE(MergeTimeWindow(window, nullptr, true, kEdges, "p1", 0));
  EXPECT_EQ(window.s0, 10);
  EXPECT_EQ(window.s1, 300);
  EXPECT_EQ(window.holdBar, "B1");
}

TEST(MergeTimeWindow, AStaleStatusNarrowsToTheLastAcceptedWindowOfTheSameRoute) {
  const FtgWindowAck last = Ack(40, 250);
  FtgWindow window{10, 300};
  // The result is the overlap of both windows: the later start of 10 and 40, and the earlier end
  // of 300 and 250.
  ASSERT_TRUE(MergeTimeWindow(window, &last, false, kEdges, "p1", 7));
  EXPECT_EQ(window.s0, 40);
  EXPECT_EQ(window.s1, 250);

  window = {260, 300};
  // This window lies wholly past the accepted end. Both ends are pulled back to 250, and the empty
  // window still counts as accepted.
  ASSERT_TRUE(MergeTimeWindow(window, &last, false, kEdges, "p1", 7));
  EXPECT_EQ(window.s0, 250);
  EXPECT_EQ(window.s1, 250);

  // Another route, network or runway data, none at all, or runway data 0:
  // nothing to narrow to.
  FtgWindowAck other = last;
  other.edges = {4, 5};
  // The merge above rewrote the window, so it is set again before the refusals.
  window = {10, 300};
  EXPECT_FALSE(MergeTimeWindow(window, &other, false, kEdges, "p1", 7));
  EXPECT_FALSE(MergeTimeWindow(window, &last, false, kEdges, "p2", 7));
  EXPECT_FALSE(MergeTimeWindow(window, &last, false, kEdges, "p1", 8));
  EXPECT_FALSE(MergeTimeWindow(window, &last, false, kEdges, "p1", 0));
  EXPECT_FALSE(MergeTimeWindow(window, nullptr, false, kEdges, "p1", 7));
}

TEST(MergeTimeWindow, AStaleStatusKeepsTheLastHoldBarUnlessTheNewOneIsNearer) {
  const FtgWindowAck last = Ack(0, 300, "B1", 200);
  FtgWindow none{0, 300};
  // The new window names no bar, so the accepted B1 at 200 is carried over. Otherwise a stale
  // status could lift a hold.
  ASSERT_TRUE(MergeTimeWindow(none, &last, false, kEdges, "p1", 7));
  EXPECT_EQ(none.holdBar, "B1");
  EXPECT_EQ(none.holdAt, 200);

  FtgWindow farther{0, 300, "B2", 250};
  ASSERT_TRUE(MergeTimeWindow(farther, &last, false, kEdges, "p1", 7));
  EXPECT_EQ(farther.holdBar, "B1");

  FtgWindow nearer{0, 300, "B3", 150};
  ASSERT_TRUE(MergeTimeWindow(nearer, &last, false, kEdges, "p1", 7));
  EXPECT_EQ(nearer.holdBar, "B3");

  // A new bar beyond the narrowed end goes.
  const FtgWindowAck shorter = Ack(0, 100);
  FtgWindow beyond{0, 300, "B4", 150};
  // The end shrinks from 300 to 100, which leaves the bar at 150 outside; name and position are
  // both reset to the no-bar values.
  ASSERT_TRUE(MergeTimeWindow(beyond, &shorter, false, kEdges, "p1", 7));
  EXPECT_EQ(beyond.holdBar, "");
  EXPECT_EQ(beyond.holdAt, 1e18);
}

TEST(ApplyWindowUpdate, TheGateSendsOnlyWhatTheServiceDoesNotHave) {
  const FtgWindowAck last = Ack(40, 250, "B1", 240);
  struct Case {
    const char* name;
    FtgWindow window;
    const FtgWindowAck* last;
    bool backingOff;
    bool fresh;
    // mark is expected whenever the window does not go out just as it was asked for; proceed tells
    // whether anything is sent now. Both are true when a changed window is sent, as with the bar
    // taken from the last one.
    bool mark, proceed;
  };
  const Case cases[] = {
      {"fresh, new window", {50, 260, "B1", 240}, &last, false, true, false, true},
      {"fresh, same as last", {40, 250, "B1", 240}, &last, false, true, false, true},
      {"stale, narrowed to the last", {10, 300, "B1", 240}, &last, false, false, true, false},
      {"stale, narrowed inside the last", {60, 200, "B1", 240}, &last, false, false, false, true},
      {"stale, bar taken from the last", {60, 200, "", 1e18}, &last, false, false, true, true},
      {"stale, nothing to narrow to", {60, 200}, nullptr, false, false, true, false},
      {"backing off", {50, 260, "B1", 240}, &last, true, true, true, false},
      {"refused", {300, 200}, &last, false, true, true, false},
  };
  // One failure so far, next try at 102. The cases run at 100, so a case that passes this record
  // is two seconds early.
  const FtgWindowRetry retry{1, 102.0};
  for (const Case& c : cases) {
    FtgWindow window = c.window;
    const WindowUpdate update =
        ApplyWindowUpdate(window, c.last, c.backingOff ? &retry : nullptr, 100.0, c.fresh, kEdges, "p1", 7);
    EXPECT_EQ(update.mark, c.mark) << c.name;
    EXPECT_EQ(update.proceed, c.proceed) << c.name;
  }
  // A back-off whose time has come lets the window through.
  FtgWindow window{50, 260};
  // The limit is inclusive: at exactly 102 the window goes, although the retry record is still
  // there.
  EXPECT_TRUE(ApplyWindowUpdate(window, &last, &retry, 102.0, true, kEdges, "p1", 7).proceed);
  // The bar's position is left out of the comparison: the default 1e18 and 5 still count as the
  // same window.
  EXPECT_TRUE(SameTimeWindow({1, 2, "B"}, {1, 2, "B", 5}));
  EXPECT_FALSE(SameTimeWindow({1, 2, "B"}, {1, 2, "C"}));
}

TEST(BackOffAfterFailure, WaitsTwoFourThenFiveSecondsAndSaysSoOnce) {
  FtgWindowRetry retry;
  // True comes back only for the first failure, so a caller can report a run of failures once.
  EXPECT_TRUE(BackOffAfterFailure(retry, 100.0));
  EXPECT_EQ(retry.nextTry, 102.0);
  EXPECT_FALSE(BackOffAfterFailure(retry, 100.0));
  // The wait grows from 2 to 4 s, counted from the time passed in and not from the previous
  // nextTry.
  EXPECT_EQ(retry.nextTry, 104.0);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(BackOffAfterFailure(retry, 100.0));
  // Another doubling would give 8 s, but the wait stops at 5.
  EXPECT_EQ(retry.nextTry, 105.0);
  // Twelve failures were recorded, yet the count stays at 6.
  EXPECT_EQ(retry.failures, 6);
}

}  // namespace
