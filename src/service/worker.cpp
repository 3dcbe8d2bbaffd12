#include "service/worker.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <string>
#include <thread>

#include "platform/sys/clock.h"
#include "service/light_flush.h"
#include "service/worker_pass.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

constexpr int kSlices = 6;
constexpr std::chrono::milliseconds kSlice{100};
constexpr std::int64_t kMaxWaitMs = 86'400'000;  // one day per wait

// Steady nanoseconds `waitSeconds` from `now`, held within the clock's range.
std::int64_t DeadlineAfter(std::int64_t now, double waitSeconds) {
  if (!(waitSeconds > 0.0)) return now;
  const double room = static_cast<double>(std::numeric_limits<std::int64_t>::max() - now);
  const double wait = waitSeconds * 1e9;
  return wait >= room ? std::numeric_limits<std::int64_t>::max() : now + static_cast<std::int64_t>(wait);
}

}  // namespace

void RunServiceWorker() {
  WorkerLocals locals = StartWorkerLocals();
  auto flush = [&locals] {
    try {
      FlushAfterSlice(locals.signInPrompt);
    } catch (const std::exception& e) {
      WriteLogLine(std::string("service worker: light flush failed: ") + e.what());
    }
  };
  while (!serviceStop.load()) {
    RunServicePass(locals);
    // What was queued during the pass's last steps leaves now, not one
    // slice later.
    if (!serviceStop.load()) flush();
    for (int slice = 0; slice < kSlices && !serviceStop.load(); ++slice) {
      std::this_thread::sleep_for(kSlice);
      if (serviceStop.load()) break;
      flush();
    }
  }
}

bool WaitForWake(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, double waitSeconds,
                 std::uint32_t seen) {
  auto woken = [seen] { return wakeCount != seen || pollStop.load(); };
  const std::int64_t deadline = DeadlineAfter(SteadyNanoseconds(), waitSeconds);
  while (true) {
    if (woken()) return true;
    const std::int64_t now = SteadyNanoseconds();
    if (now >= deadline) return woken();
    // Rounded up, so the wait never ends a little before the deadline.
    const std::int64_t remainingMs = std::min<std::int64_t>((deadline - now + 999'999) / 1'000'000, kMaxWaitMs);
    condition.wait_for(lock, std::chrono::milliseconds(remainingMs));
  }
}
