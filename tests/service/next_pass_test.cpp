// When the worker's next pass starts: at the cadence while each pass has work
// of its own, otherwise when the first periodic step the frame keeps falls
// due (or one due within a second after it), within the longest idle sleep
// and never before the cadence.
#include <gtest/gtest.h>

#include "platform/sys/clock.h"
#include "service/worker_pass.h"
#include "state/traffic.h"

namespace {

constexpr std::int64_t kS = kNanosecondsPerSecond;

TEST(NextPassDeadline, FirstDueStepWithinTheLongestSleepNeverBeforeTheCadence) {
  const std::int64_t now = 1000 * kS;
  const std::int64_t cadence = now + kS * 6 / 10;
  struct Case {
    const char* name;
    bool workEveryPass;
    std::int64_t heartbeatAgo, ownClaimsAgo, reclaimAgo;  // since the step last ran
    std::int64_t pushIn;                                  // 0: not known
    std::int64_t expected;
  } cases[] = {
      {"work at every pass", true, 1 * kS, 1 * kS, 1 * kS, 4 * kS, cadence},
      {"state push next", false, 1 * kS, 1 * kS, 0, 3 * kS, now + 3 * kS},
      {"a step due within a second shares the pass", false, 1 * kS, 1 * kS, 3 * kS / 2, 3 * kS, now + 7 * kS / 2},
      {"re-claim check next", false, 1 * kS, 1 * kS, 3 * kS, 4 * kS, now + 2 * kS},
      {"heartbeat next", false, 19 * kS, 1 * kS, 1 * kS, 0, now + 1 * kS},
      {"own claims next", false, 1 * kS, 24 * kS, 1 * kS, 0, now + 1 * kS},
      {"nothing due soon: the longest sleep", false, 1 * kS, 1 * kS, 0, 30 * kS, now + kIdlePassLongestNs},
      {"due sooner than the cadence", false, 1 * kS, 1 * kS, 1 * kS, kS / 10, cadence},
      {"times held back by their step are passed over", false, 60 * kS, 60 * kS, 60 * kS, -kS,
       now + kIdlePassLongestNs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerLocals w;
    w.workEveryPass = c.workEveryPass;
    w.leadOnTuningAt = now - kS;
    w.heartbeatAt = now - c.heartbeatAgo;
    w.ownClaimsAt = now - c.ownClaimsAgo;
    w.reclaimAt = now - c.reclaimAgo;
    statePushDueAt.store(c.pushIn == 0 ? 0 : now + c.pushIn);
    EXPECT_EQ(NextPassDeadline(w, now, cadence), c.expected);
  }
  statePushDueAt.store(0);
}

}  // namespace
