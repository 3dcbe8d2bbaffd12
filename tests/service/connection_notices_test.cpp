// The end of a worker pass: the verdict with the poll lanes' half, and the
// three connection notices.
#include "service/connection_notices.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "../state/state_fixture.h"
#include "platform/http/answer_watch.h"
#include "state/shared_state.h"

namespace {

TEST(PassVerdict, LanesCountOnlyWhenTheyServeAnAirportOfThePass) {
  struct Case {
    bool passReached;
    std::size_t laneLess, airports;
    bool pollReachable, expected;
  };
  const Case cases[] = {
      {true, 1, 1, false, true},   {false, 1, 1, true, false},  // no lane airport: the lanes do not count
      {false, 0, 1, true, true},   {false, 0, 1, false, false},  // every airport on a lane
      {false, 1, 2, true, true},   {false, 0, 0, true, false},   // no airports at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PassReachedService(c.passReached, c.laneLess, c.airports, c.pollReachable), c.expected)
        << c.passReached << c.laneLess << c.airports << c.pollReachable;
  }
}

// Any answer while the pass ran (a refused token's 401 too) means the
// service is there; a pass during which no request ended unanswered (it
// asked nothing, or another thread's request is still under way) says
// nothing new.
TEST(PassVerdict, AnyAnswerDuringThePassCountsAndAPassThatAskedNothingKeepsTheLast) {
  constexpr std::int64_t s = 1'000'000'000;
  const std::int64_t began = 100 * s;
  struct Case {
    const char* name;
    HttpAnswerWatch watch;
    bool reached, lastReached, expected;
  } cases[] = {
      {"its reads reached the service", {90 * s, 0, 90 * s}, true, false, true},
      {"a refusal answered during the pass", {101 * s, 0, 101 * s}, false, false, true},
      {"asked, nothing answered", {90 * s, 101 * s, 102 * s, 102 * s}, false, true, false},
      {"asked nothing, last reached", {90 * s, 0, 90 * s}, false, true, true},
      {"asked nothing, last lost", {90 * s, 95 * s, 96 * s, 96 * s}, false, false, false},
      {"asked nothing, another thread's request under way", {90 * s, 0, 101 * s}, false, true, true},
      {"asked nothing, an earlier failure, another request under way", {90 * s, 95 * s, 101 * s, 95 * s}, false,
       true, true},
      {"another thread's request ended unanswered", {90 * s, 101 * s, 101 * s, 103 * s}, false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HeardDuringPass(c.watch, began, c.reached, c.lastReached), c.expected) << c.name;
  }
}

// A stall is every attempt unanswered for 10 s while the plug-in kept
// trying; an idle stretch after one failure is none.
TEST(ServiceStall, NeedsTenSecondsOfFailuresWhileStillTrying) {
  constexpr std::int64_t s = 1'000'000'000;
  struct Case {
    const char* name;
    HttpAnswerWatch watch;
    std::int64_t now;
    bool stalled;
  } cases[] = {
      {"answered last", {5 * s, 0, 6 * s}, 100 * s, false},
      {"failing, trying, 10 s", {1 * s, 10 * s, 12 * s}, 20 * s, true},
      {"failing, trying, under 10 s", {1 * s, 10 * s, 12 * s}, 19 * s, false},
      {"one failure, then idle", {1 * s, 10 * s, 9 * s}, 100 * s, false},
      {"never answered at all", {0, 10 * s, 11 * s}, 30 * s, true},
  };
  for (const Case& c : cases) EXPECT_EQ(ServiceStalled(c.watch, c.now), c.stalled) << c.name;
}

class ConnectionNotices : public ::testing::Test {
 protected:
  ConnectionNotices() { ResetSharedState(); }
  ~ConnectionNotices() override { ResetSharedState(); }

  // The notice the pass left, taken as the host timer takes it.
  static PendingNotice Take() {
    std::lock_guard<std::mutex> lock(stateMutex);
    PendingNotice notice = connectionNotice;
    connectionNotice = {};
    return notice;
  }

  ConnectionWatch watch_;
};

TEST_F(ConnectionNotices, LostOnceThenEveryHundredFailedPassesThenReconnectedOnce) {
  FinishPassConnection(watch_, true, true, false);
  PendingNotice notice = Take();
  EXPECT_EQ(notice.text, "Connection to the server lost - your stop bars are no longer syncing. Retrying...");
  EXPECT_FALSE(notice.quiet);
  EXPECT_FALSE(serverReachable.load());
  for (int round = 0; round < 2; ++round) {
    for (int pass = 1; pass < 100; ++pass) {
      FinishPassConnection(watch_, true, true, false);
      ASSERT_EQ(Take().text, "") << "after " << pass << " further failed passes";
    }
    FinishPassConnection(watch_, true, true, false);
    notice = Take();
    EXPECT_EQ(notice.text, "Still trying to reach the server... stop bars are not syncing.");
    EXPECT_FALSE(notice.quiet);
  }
  FinishPassConnection(watch_, true, true, true);
  notice = Take();
  EXPECT_EQ(notice.text, "Reconnected to the server.");
  EXPECT_TRUE(notice.quiet);
  EXPECT_TRUE(serverReachable.load());
  FinishPassConnection(watch_, true, true, true);
  EXPECT_EQ(Take().text, "");
}

TEST_F(ConnectionNotices, WithoutTokenOrAirportsOnlyTheVerdictIsStored) {
  FinishPassConnection(watch_, false, true, false);
  FinishPassConnection(watch_, true, false, false);
  EXPECT_EQ(Take().text, "");
  EXPECT_FALSE(serverReachable.load());
  EXPECT_TRUE(watch_.lastPassReached);
  EXPECT_EQ(watch_.failedPasses, 0);
}

// Without a token nothing is synced: an answer during the pass does not make
// it connected.
TEST_F(ConnectionNotices, WithoutTokenTheVerdictIsNeverConnected) {
  FinishPassConnection(watch_, true, true, true);
  ASSERT_TRUE(serverReachable.load());
  for (const bool hasAirports : {true, false}) {
    FinishPassConnection(watch_, false, hasAirports, true);
    EXPECT_FALSE(serverReachable.load()) << hasAirports;
  }
  EXPECT_EQ(Take().text, "") << "no notice without a token";
  EXPECT_TRUE(watch_.lastPassReached);
}

}  // namespace
