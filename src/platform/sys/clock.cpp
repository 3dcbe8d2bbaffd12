/*
 * Reads steady time plus one shared offset that tests push forward, so the nanosecond and
 * millisecond readings jump together.
 */
#include "platform/sys/clock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<std::int64_t> testOffset{0};
std::atomic<ClockMovedHook> clockMovedHook{nullptr};
}  // namespace

std::int64_t SteadyNanoseconds() {
  const auto raw = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(raw).count() +
         testOffset.load(std::memory_order_relaxed);
}

std::uint64_t GetTickCount64() {
  // Part milliseconds are cut off: 1,999,999 ns gives 1.
  return static_cast<std::uint64_t>(SteadyNanoseconds() / 1000000);
}

void AdvanceClockForTest(std::int64_t nanoseconds) {
  // A zero or negative step would stall or turn back steady time, so it skips the hook too.
  if (nanoseconds <= 0) return;
  testOffset.fetch_add(nanoseconds, std::memory_order_relaxed);
  // Runs on the caller's thread after the offset moved, so the hook already reads the new time.
  if (const ClockMovedHook hook = clockMovedHook.load(std::memory_order_acquire)) hook();
}

void SetClockMovedHookForTest(ClockMovedHook hook) { clockMovedHook.store(hook, std::memory_order_release); }

std::int64_t ClockOffsetForTest() { return testOffset.load(std::memory_order_relaxed); }
