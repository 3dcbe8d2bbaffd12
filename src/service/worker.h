// The service worker thread: passes of blocking requests to the service, each
// followed by six 100 ms sleep slices. The slices keep the pass's cadence
// against deadlines on the platform clock. The light work is sent by the
// worker's light lane (light_sender.h), as soon as it is queued, so no
// request of a pass delays it; where a pass and its slices would send light
// work themselves, they hand it to the lane.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// Thread procedure of serviceThread; starts the light lane, and returns at the
// top of the first pass that sees serviceStop (a running request is finished
// first), once the lane has ended. Setting serviceStop and calling
// WakeServiceWorker ends its sleep at once.
void RunServiceWorker();

// The length of one sleep slice: 100 ms.
inline constexpr std::int64_t kServiceSliceNs = 100'000'000;
inline constexpr int kServiceSlices = 6;

// The sleep between two passes: first `flushQueued` once (what the pass's
// last steps queued), then `kServiceSlices` slices of `sliceNs`, slice k
// ending at the deadline start + k * sliceNs of the one clock, so wake-ups do
// not shorten the pass's cadence. Each wake-up of WakeServiceWorker calls
// `flushQueued` at once and the slice goes on to its deadline; each slice's
// end calls it too. Returns early, without a further call, once serviceStop
// is set (the wake-up that follows the store ends the wait). The caller must
// not hold stateMutex or serviceWakeMutex; `flushQueued` is called with
// neither held.
void SleepBetweenPasses(std::int64_t sliceNs, const std::function<void()>& flushQueued);

// Test only: the slice length RunServiceWorker sleeps with from its next
// sleep on (0: kServiceSliceNs again), so a test can put the next deadline
// far away and show that a wake-up, not the deadline, ended a wait.
void SetServiceSliceForTest(std::int64_t sliceNs);

// Test only: the sleeps RunServiceWorker began so far. A sleep counted after
// SetServiceSliceForTest returned sleeps with the slice it set.
std::uint64_t ServiceSleepsBegunForTest();

// Waits on `condition` (the caller's `lock` holds wakeMutex) at most
// `waitSeconds` (the one clock; 0 or less: no wait) until wakeCount differs
// from `seen` or pollStop is set; true when one of those ended the wait,
// false on time-out. A wait too long for the clock waits as long as it can.
bool WaitForWake(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, double waitSeconds,
                 std::uint32_t seen);
