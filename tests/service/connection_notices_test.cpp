// The end of a pass: the verdict, the connection notices, and a redraw only
// when the product button's status square has something new to show.
#include <gtest/gtest.h>

#include <mutex>

#include "../state/state_fixture.h"
#include "service/connection_notices.h"

namespace {

class PassConnection : public ::testing::Test {
 protected:
  PassConnection() {
    ResetSharedState();
    serverReachable.store(false);
  }
  ~PassConnection() override { serverReachable.store(false); }

  static std::uint64_t Counter() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return changeCounter;
  }
  static PendingNotice TakeNotice() {
    std::lock_guard<std::mutex> lock(stateMutex);
    PendingNotice notice = connectionNotice;
    connectionNotice = {};
    return notice;
  }

  ConnectionWatch watch_;
};

TEST_F(PassConnection, TheScreensRedrawOnlyWhenTheVerdictChanges) {
  struct Step {
    bool reached;
    bool redraw;
  } steps[] = {{false, false}, {true, true}, {true, false}, {true, false}, {false, true}, {false, false}};
  for (const Step& step : steps) {
    const std::uint64_t before = Counter();
    FinishPassConnection(watch_, true, true, step.reached);
    EXPECT_EQ(serverReachable.load(), step.reached);
    EXPECT_EQ(Counter() != before, step.redraw) << "reached " << step.reached;
  }
}

TEST_F(PassConnection, LostThenRegainedIsToldOnceEach) {
  FinishPassConnection(watch_, true, true, false);
  EXPECT_EQ(TakeNotice().text, "Connection to the server lost - your stop bars are no longer syncing. Retrying...");
  FinishPassConnection(watch_, true, true, false);
  EXPECT_EQ(TakeNotice().text, "");
  FinishPassConnection(watch_, true, true, true);
  const PendingNotice regained = TakeNotice();
  EXPECT_EQ(regained.text, "Reconnected to the server.");
  EXPECT_TRUE(regained.quiet);
  // Without a token nothing is told, but the verdict is stored.
  FinishPassConnection(watch_, false, true, false);
  EXPECT_EQ(TakeNotice().text, "");
  EXPECT_FALSE(serverReachable.load());
}

}  // namespace
