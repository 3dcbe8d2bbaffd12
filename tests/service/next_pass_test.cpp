// When the worker's next pass starts: at the cadence while each pass has work
// of its own, otherwise when the first periodic step the frame keeps falls
// due (or one due within a second after it), within the longest idle sleep
// and never before the cadence; the re-claim check waits a little for the
// next state push's pass rather than wake the worker alone, and two checks
// are never less than five seconds apart.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/sys/clock.h"
#include "service/pass_snapshot.h"
#include "service/worker_pass.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"
#include "state/state_fixture.h"
#include "state/traffic.h"

namespace {

constexpr std::int64_t kS = kNanosecondsPerSecond;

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
      {"re-claim check next", false, 1 * kS, 1 * kS, 3 * kS, 7 * kS, now + 2 * kS},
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
    EXPECT_EQ(PlanNextPass(w, now, cadence), c.expected);
  }
  statePushDueAt.store(0);
}

// A worker without work at every pass whose tuning, heartbeat and own-claims
// read ran a second before `now`, its re-claim check `reclaimAgo` before it.
WorkerLocals QuietLocals(std::int64_t now, std::int64_t reclaimAgo) {
  WorkerLocals w;
  w.workEveryPass = false;
  w.leadOnTuningAt = now - kS;
  w.heartbeatAt = now - kS;
  w.ownClaimsAt = now - kS;
  w.reclaimAt = now - reclaimAgo;
  return w;
}

// The times the last pass's steps noted (the roster, the configuration, the
// cached reads ...) wake the worker like the frame's own; one due just
// after the push shares its pass, so the roster comes 15 s after the last,
// not with the push after that.
TEST(PlanNextPass, TheTimesThePassNotedWakeTheWorker) {
  const std::int64_t now = 1000 * kS;
  const std::int64_t cadence = now + kS * 6 / 10;
  struct Case {
    const char* name;
    std::vector<std::int64_t> noted;  // from now
    std::int64_t expected;            // from now
  } cases[] = {
      {"nothing noted: the push", {}, 3 * kS},
      {"noted before the push", {3 * kS / 2}, 3 * kS / 2},
      {"noted just after the push: one pass", {3 * kS + kS / 500}, 3 * kS + kS / 500},
      {"noted long after the push", {4500 * kS / 1000}, 3 * kS},
      {"passed: held back by its condition", {-kS, 0}, 3 * kS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerLocals w = QuietLocals(now, 3 * kS);  // the re-claim check due at 2 s waits for the push
    for (const std::int64_t at : c.noted) w.due.Note(now + at);
    statePushDueAt.store(now + 3 * kS);
    EXPECT_EQ(PlanNextPass(w, now, cadence), now + c.expected);
  }
  statePushDueAt.store(0);
}

// A re-claim check falling due 1.6 s before the pushes once woke the worker
// twice every 5 s; it waits for the push's pass instead, up to four seconds,
// and with the next push a period later stays in step with the pushes.
TEST(PlanNextPass, AReclaimCheckWaitsUpToFourSecondsForThePushesPass) {
  const std::int64_t now = 1000 * kS;
  const std::int64_t cadence = now + kS * 6 / 10;
  struct Case {
    const char* name;
    std::int64_t pushIn;      // 0: not known
    std::int64_t reclaimAgo;  // since the re-claim check last ran
    std::int64_t at;
  } cases[] = {
      {"the push 1.6 s after the check's time", 3600 * kS / 1000, 3 * kS, now + 3600 * kS / 1000},
      {"the push 4 s after it", 6 * kS, 3 * kS, now + 6 * kS},
      {"the push later than that: a pass of its own", 6500 * kS / 1000, 3 * kS, now + 2 * kS},
      {"the push before the check's time, within a share of it", 1500 * kS / 1000, 3 * kS, now + 2 * kS},
      {"no push known", 0, 1 * kS, now + 4 * kS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkerLocals w = QuietLocals(now, c.reclaimAgo);
    statePushDueAt.store(c.pushIn == 0 ? 0 : now + c.pushIn);
    EXPECT_EQ(PlanNextPass(w, now, cadence), c.at);
  }
  statePushDueAt.store(0);

  WorkerLocals busy;
  busy.workEveryPass = true;
  EXPECT_EQ(PlanNextPass(busy, now, cadence), cadence) << "a busy worker's passes come anyway";
}

// A stop the service refused with a wait goes the moment the wait is over,
// not with the steps due a little after it.
TEST(PlanNextPass, AKeptFtgStopGoesWhenItsWaitIsOver) {
  const std::int64_t now = 1000 * kS;
  const std::int64_t cadence = now + kS * 6 / 10;
  struct Case {
    const char* name;
    double waitEndsIn;  // seconds
    std::int64_t at;
  } cases[] = {
      {"before the next steps", 2.5, now + 5 * kS / 2 + 1000},
      {"before the cadence", 0.1, cadence},
      {"between two steps that share a pass", 3.7, now + 3700 * kS / 1000 + 1000},
      {"after the steps: their pass first", 30, now + 4 * kS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerLocals w;
    w.workEveryPass = false;
    w.leadOnTuningAt = now - kS;
    w.heartbeatAt = now - 33 * kS / 2;  // due 3.5 s from now, the re-claim check 4 s
    w.ownClaimsAt = now - kS;
    w.reclaimAt = now - kS;
    w.ftgOperationWaits.kept.push_back(
        {FtgOp{.kind = "route", .icao = "EDDF", .flag = true}, "/api/ftg/EDDF/route", 1000.0 + c.waitEndsIn});
    EXPECT_EQ(PlanNextPass(w, now, cadence), c.at);
  }
}

// The check runs once five seconds have passed since the last, never
// sooner, whatever pass it falls in: a claim held by another on two checks in
// a row loses its intent, and that must take five seconds, not one. Its
// period starts again from now.
TEST(RunAutoReclaimCheck, RunsFiveSecondsAfterTheLastAtTheSoonest) {
  ResetSharedState();
  struct Case {
    const char* name;
    std::int64_t lastAgo;  // since the check last ran
    bool runs;
  } cases[] = {
      {"a second after the last", 1 * kS, false},
      {"just under five seconds", 5 * kS - kS / 100, false},
      {"five seconds", 5 * kS, true},
      {"long since", 60 * kS, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The check reads the real clock: a call that a loaded machine stretched
    // past the case's margin to five seconds tells nothing, and is made again.
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 100) << "no call came within the case's margin";
      PassSnapshot pass;
      pass.eligible = true;
      std::lock_guard<std::mutex> lock(stateMutex);
      const auto checksBefore = autoReclaimPass;
      const std::int64_t now = SteadyNanoseconds();
      std::int64_t reclaimAt = now - c.lastAgo;
      RunAutoReclaimCheck(pass, reclaimAt);
      if (!c.runs && SteadyNanoseconds() - now >= 5 * kS - c.lastAgo) continue;
      EXPECT_EQ(autoReclaimPass != checksBefore, c.runs);
      if (c.runs) {
        EXPECT_GE(reclaimAt, now);
      } else {
        EXPECT_EQ(reclaimAt, now - c.lastAgo);
      }
      break;
    }
  }
}

}  // namespace
