// The poll thread's wait for a wake-up, and the longest single wait either
// worker thread makes, apart from the service worker so the poll thread can
// wait without including the worker whose passes reach back to it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// The longest single wait on a condition: one day; a longer one is waited
// out in pieces.
inline constexpr std::int64_t kMaxWaitMs = 86'400'000;
inline constexpr std::int64_t kMaxWaitNs = kMaxWaitMs * 1'000'000;

// Waits on `condition` (the caller's `lock` holds wakeMutex) at most
// `waitSeconds` (the one clock; 0 or less: no wait) until wakeCount differs
// from `seen` or pollStop is set; true when one of those ended the wait,
// false on time-out. A wait too long for the clock waits as long as it can.
bool WaitForWake(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, double waitSeconds,
                 std::uint32_t seen);
