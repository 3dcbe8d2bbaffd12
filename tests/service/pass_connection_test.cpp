// The end of a pass redraws the screens only when the product button's
// status square has something new to show.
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

}  // namespace
