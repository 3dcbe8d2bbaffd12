// The service worker thread: passes of blocking requests to the service, each
// followed by a hand-over of the light work and a sleep. The sleep keeps the
// pass's cadence (six 100 ms slices) against deadlines on the platform clock,
// and lasts longer while no step of a pass is due (worker_pass.h,
// NextPassDeadline). It waits in one piece. The light work is sent by the
// worker's light lane (light_sender.h) as soon as it is queued, so neither a
// request of a pass nor the sleep delays it; where a pass and its sleep would
// send light work themselves, they hand it to the lane. Work for the pass
// itself ends the sleep at the cadence (worker_wake.h).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

// Thread procedure of serviceThread; starts the light lane and the FTG stop
// lane (ftg_stop_lane.h), and returns at the top of the first pass that sees
// serviceStop (a running request is finished first), once the lanes have
// ended. Setting serviceStop and calling
// WakeServiceWorker ends its sleep at once.
void RunServiceWorker();

// The length of one sleep slice: 100 ms.
inline constexpr std::int64_t kServiceSliceNs = 100'000'000;
inline constexpr int kServiceSlices = 6;

// The sleep between two passes: first `flushQueued` once (what the pass's
// last steps queued), then one wait until `deadline` of the one clock, and
// `flushQueued` once more at its end. Each wake-up of WakeServiceWorker calls
// `flushQueued` at once and the wait goes on to its deadline, so wake-ups do
// not shorten the pass's cadence; a wake-up that asked for a pass
// (worker_wake.h), also one asked for before the sleep, brings the deadline
// forward to `cadence`, never before it. Returns early, without a further
// call, once serviceStop is set (the wake-up that follows the store ends the
// wait). The caller must not hold stateMutex or serviceWakeMutex;
// `flushQueued` is called with neither held.
void SleepUntilNextPass(std::int64_t cadence, std::int64_t deadline, const std::function<void()>& flushQueued);

// The sleep of a pass with work at every cadence: SleepUntilNextPass until
// `kServiceSlices` slices of `sliceNs` from now.
void SleepBetweenPasses(std::int64_t sliceNs, const std::function<void()>& flushQueued);

// Test only: the slice length RunServiceWorker sleeps with from its next
// sleep on (0: kServiceSliceNs again), so a test can put the next deadline
// far away and show that a wake-up, not the deadline, ended a wait.
void SetServiceSliceForTest(std::int64_t sliceNs);

// Test only: the sleeps RunServiceWorker began so far. A sleep counted after
// SetServiceSliceForTest returned sleeps with the slice it set.
std::uint64_t ServiceSleepsBegunForTest();
