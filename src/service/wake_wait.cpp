/*
 * Blocks the poll thread until a wake-up, a stop or a fixed deadline, re-testing after each return
 * of the condition variable, so spurious wake-ups do no harm.
 */
#include "service/wake_wait.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "platform/sys/clock.h"
#include "state/shared_state.h"

namespace {

// Steady nanoseconds `waitSeconds` from `now`, held within the clock's range.
std::int64_t DeadlineAfter(std::int64_t now, double waitSeconds) {
  // Written as a negation so that NaN also means no wait.
  if (!(waitSeconds > 0.0)) return now;
  const double room = static_cast<double>(std::numeric_limits<std::int64_t>::max() - now);
  const double wait = waitSeconds * 1e9;
  // Compared as doubles first, because casting a value beyond the integer's range is undefined.
  return wait >= room ? std::numeric_limits<std::int64_t>::max() : now + static_cast<std::int64_t>(wait);
}

}  // namespace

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
