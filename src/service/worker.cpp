#include "service/worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <string>

#include "platform/sys/clock.h"
#include "platform/sys/system.h"
#include "service/ftg_stop_lane.h"
#include "service/light_sender.h"
#include "service/wake_wait.h"
#include "service/worker_pass.h"
#include "service/worker_wake.h"
#include "state/shared_state.h"
#include "util/host_guard.h"
#include "util/log.h"

namespace {

std::atomic<std::int64_t> sliceForTest{0};
std::atomic<std::uint64_t> sleepsBegun{0};

std::uint32_t CurrentServiceWakeCount() {
  std::lock_guard<std::mutex> lock(serviceWakeMutex);
  return serviceWakeCount;
}

// Waits until serviceWakeCount differs from `seen` (true, `seen` brought up
// to date), serviceStop is set (true) or the clock reaches `deadline`
// (false). The clock is the platform's; the wait itself runs on real time,
// so a clock moved forward by a test ends it at the next wake-up.
bool WaitForServiceWake(std::int64_t deadline, std::uint32_t& seen) {
  std::unique_lock<std::mutex> lock(serviceWakeMutex);
  while (true) {
    if (serviceWakeCount != seen) {
      seen = serviceWakeCount;
      return true;
    }
    if (serviceStop.load()) return true;
    const std::int64_t now = SteadyNanoseconds();
    if (now >= deadline) return false;
    serviceWakeCondition.wait_for(lock, std::chrono::nanoseconds(std::min(deadline - now, kMaxWaitNs)));
  }
}

}  // namespace

void SetServiceSliceForTest(std::int64_t sliceNs) { sliceForTest.store(sliceNs); }

std::uint64_t ServiceSleepsBegunForTest() { return sleepsBegun.load(); }

void SleepUntilNextPass(std::int64_t cadence, std::int64_t deadline, const std::function<void()>& flushQueued) {
  // The count is read before the first look at what is asked for: a pass
  // asked for after that look moves it, so no wake-up is lost.
  std::uint32_t seen = CurrentServiceWakeCount();
  if (serviceStop.load()) return;
  // A pass asked for while the last one ran comes at the cadence.
  if (TakePassWanted()) deadline = std::min(deadline, cadence);
  // What the pass's last steps queued goes to the light lane now, not at the
  // next pass.
  flushQueued();
  while (WaitForServiceWake(deadline, seen)) {
    if (serviceStop.load()) return;
    if (TakePassWanted()) deadline = std::min(deadline, cadence);
    flushQueued();
  }
  if (serviceStop.load()) return;
  flushQueued();
}

void SleepBetweenPasses(std::int64_t sliceNs, const std::function<void()>& flushQueued) {
  const std::int64_t end = SteadyNanoseconds() + kServiceSlices * sliceNs;
  SleepUntilNextPass(end, end, flushQueued);
}

void RunServiceWorker() {
  NameCurrentThread("vrn-worker");
  const bool finished = GuardThreadStep("the service worker", [] {
    WorkerLocals locals = StartWorkerLocals();
    // Sends the light work beside the passes; ended when the worker returns.
    LightSender lightLane;
    // Sends an emergency stop's stops beside the passes.
    FtgStopLane ftgStopLane(locals.ftgOperationWaits);
    auto flush = [] { GuardThreadStep("the light hand-over", [] { HandOverLightWork(); }); };
    while (!serviceStop.load()) {
      const bool passed = GuardThreadStep("a pass of the service worker", [&] {
        NoteNextPass(0);  // no pass is late while one runs
        RunServicePass(locals);
        // Counted before the slice is read: a test that set its slice and then
        // sees the count move knows the sleep uses it.
        ++sleepsBegun;
        const std::int64_t sliceNs = sliceForTest.load();
        const std::int64_t cadence = SteadyNanoseconds() + kServiceSlices * (sliceNs > 0 ? sliceNs : kServiceSliceNs);
        const std::int64_t next = PlanNextPass(locals, SteadyNanoseconds(), cadence);
        NoteNextPass(next);
        SleepUntilNextPass(cadence, next, flush);
      });
      // What threw outside a step's own guard may throw again: the next pass
      // comes a pass's time later, not at once.
      if (!passed) SleepBetweenPasses(kServiceSliceNs, flush);
    }
  });
  if (finished) return;
  // The worker could not start (no thread for its light lane): say so.
  std::lock_guard<std::mutex> lock(stateMutex);
  generalNotice = PendingNotice{"internal error: the service worker stopped - load the plug-in again", false};
}
