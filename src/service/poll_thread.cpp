#include "service/poll_thread.h"

#include "service/worker.h"
#include "state/shared_state.h"

void RunPollThread() {
  std::uint32_t seen = 0;
  while (!pollStop.load()) {
    // Without lanes there is nothing to poll: wait for a wake-up (token,
    // airports or a light command changed) or the stop.
    seen = WaitForWake(seen, 1.0, pollStop);
  }
  pollReachable.store(false);
}
