#include "service/poll_thread.h"

#include <mutex>

#include "service/worker.h"
#include "state/shared_state.h"

std::set<std::string> pollLaneAirports;

void RunPollThread() {
  std::uint32_t seen = 0;
  while (!pollStop.load()) {
    // Without lanes there is nothing to poll: wait for a wake-up (token,
    // airports or a light command changed) or the stop.
    std::unique_lock<std::mutex> lock(wakeMutex);
    WaitForWake(wakeCondition, lock, 1.0, seen);
    seen = wakeCount;
  }
  pollReachable.store(false);
}
