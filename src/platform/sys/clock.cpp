#include "platform/sys/clock.h"

#include <atomic>
#include <chrono>

namespace {
std::atomic<std::int64_t> testOffset{0};
}

std::int64_t SteadyNanoseconds() {
  const auto raw = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(raw).count() +
         testOffset.load(std::memory_order_relaxed);
}

std::uint64_t GetTickCount64() {
  return static_cast<std::uint64_t>(SteadyNanoseconds() / 1000000);
}

void AdvanceClockForTest(std::int64_t nanoseconds) {
  if (nanoseconds > 0) testOffset.fetch_add(nanoseconds, std::memory_order_relaxed);
}

std::int64_t ClockOffsetForTest() { return testOffset.load(std::memory_order_relaxed); }
