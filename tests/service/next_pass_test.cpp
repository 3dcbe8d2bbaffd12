// When the worker's next pass starts: at the cadence while each pass has work
// of its own, otherwise when the first periodic step the frame keeps falls
// due (or one due within a second after it), within the longest idle sleep
// and never before the cadence; and until when it takes the re-claim check
// early, so that the check needs no pass of its own before the next state
// push.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/sys/clock.h"
#include "service/pass_snapshot.h"
#include "service/worker_pass.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"
#include "state/state_fixture.h"
#include "state/traffic.h"

namespace {

constexpr std::int64_t kS = kNanosecondsPerSecond;

constexpr std::int64_t kPushPeriod = 5 * kS;

TEST(PlanNextPass, FirstDueStepWithinTheLongestSleepNeverBeforeTheCadence) {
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
    EXPECT_EQ(PlanNextPass(w, now, cadence, kPushPeriod).at, c.expected);
  }
  statePushDueAt.store(0);
}

// A re-claim check started 1.6 s before the pushes once woke the worker twice
// every 5 s; run once early in a push's pass, it falls due with the pushes.
TEST(PlanNextPass, AReclaimCheckDueBeforeTheNextPushLessTheShareRunsEarlyAtMostFourSeconds) {
  const std::int64_t now = 1000 * kS;
  const std::int64_t cadence = now + kS * 6 / 10;
  struct Case {
    const char* name;
    std::int64_t pushIn;      // 0: not known
    std::int64_t pushPeriod;
    std::int64_t reclaimAgo;  // since the re-claim check last ran
    std::int64_t at, dueBy;
  } cases[] = {
      // The pass pushes; the next push is a period later.
      {"up to four seconds after a pushing pass", 3 * kS, kPushPeriod, 0, now + 3 * kS, now + 7 * kS},
      {"a short push period: until a share before the next push", 3 * kS, 2 * kS, 0, now + 3 * kS, now + 4 * kS},
      {"a long push period: four seconds", 3 * kS, 60 * kS, 0, now + 3 * kS, now + 7 * kS},
      // The re-claim check's own pass, the push 1.6 s after it: what falls
      // due before the push's pass waits for it.
      {"the push comes after the pass", 3600 * kS / 1000, kPushPeriod, 3 * kS, now + 2 * kS,
       now + 2600 * kS / 1000},
      {"the push shares the pass: a period after it", 2500 * kS / 1000, kPushPeriod, 3 * kS,
       now + 2500 * kS / 1000, now + 6500 * kS / 1000},
      {"no push known: a period after the pass", 0, kPushPeriod, 1 * kS, now + 4 * kS, now + 8 * kS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerLocals w;
    w.workEveryPass = false;
    w.leadOnTuningAt = now - kS;
    w.heartbeatAt = now - kS;
    w.ownClaimsAt = now - kS;
    w.reclaimAt = now - c.reclaimAgo;
    statePushDueAt.store(c.pushIn == 0 ? 0 : now + c.pushIn);
    const PassPlan plan = PlanNextPass(w, now, cadence, c.pushPeriod);
    EXPECT_EQ(plan.at, c.at);
    EXPECT_EQ(plan.reclaimDueBy, c.dueBy);
  }
  statePushDueAt.store(0);

  WorkerLocals busy;
  busy.workEveryPass = true;
  const PassPlan plan = PlanNextPass(busy, now, cadence, kPushPeriod);
  EXPECT_EQ(plan.at, cadence);
  EXPECT_EQ(plan.reclaimDueBy, 0) << "a busy worker's passes come anyway: nothing runs early";
}

// The check runs when its 5 s have passed by now or by the pass's due time,
// and its period starts again from now either way.
TEST(RunAutoReclaimCheck, RunsWhenDueByNowOrByThePassesDueTime) {
  ResetSharedState();
  const std::int64_t now = SteadyNanoseconds();
  struct Case {
    const char* name;
    std::int64_t lastAgo;  // since the check last ran
    std::int64_t dueByIn;  // the pass's reclaimDueBy after now; 0: none
    bool runs;
  } cases[] = {
      {"not due", 4 * kS, 0, false},
      {"due now", 5 * kS, 0, true},
      {"due by the pass's time", 4 * kS, 2 * kS, true},
      {"due only after the pass's time", 2 * kS, 2 * kS, false},
      {"a due time already passed changes nothing", 4 * kS, -10 * kS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PassSnapshot pass;
    pass.eligible = true;
    pass.reclaimDueBy = c.dueByIn == 0 ? 0 : now + c.dueByIn;
    std::int64_t reclaimAt = now - c.lastAgo;
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto checksBefore = autoReclaimPass;
    RunAutoReclaimCheck(pass, reclaimAt);
    EXPECT_EQ(autoReclaimPass != checksBefore, c.runs);
    if (c.runs) {
      EXPECT_GE(reclaimAt, now);
    } else {
      EXPECT_EQ(reclaimAt, now - c.lastAgo);
    }
  }
}

}  // namespace
