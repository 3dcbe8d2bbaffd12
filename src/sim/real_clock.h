// The machine's monotonic clock in nanoseconds, for the sim's own records and
// watchdog: the plug-in's clock may be moved by a script, this one never.
// Async-signal-safe.
#pragma once

#include <time.h>

#include <cstdint>

inline std::int64_t MonotonicNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}
