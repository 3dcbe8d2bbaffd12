// The service worker thread: passes of blocking requests to the service, each
// followed by a flush and six 100 ms slices that flush the queued light work,
// so a command queued on the host thread leaves within one slice.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Thread procedure of serviceThread; returns at the top of the first pass
// that sees serviceStop (a running request is finished first).
void RunServiceWorker();

// Waits on `condition` (the caller's `lock` holds wakeMutex) at most
// `waitSeconds` (the one clock; 0 or less: no wait) until wakeCount differs
// from `seen` or pollStop is set; true when one of those ended the wait,
// false on time-out. A wait too long for the clock waits as long as it can.
bool WaitForWake(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, double waitSeconds,
                 std::uint32_t seen);
