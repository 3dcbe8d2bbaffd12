#include "localservice/held_requests.h"

#include <chrono>
#include <mutex>

void ReleaseHeldRequests(ServiceState& state) {
  {
    std::lock_guard<std::mutex> lock(state.stateMutex);
    state.stopping = true;
  }
  state.changed.notify_all();
}

bool PauseUnlessStopping(ServiceState& state, int ms) {
  std::unique_lock<std::mutex> lock(state.stateMutex);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  return !state.changed.wait_until(lock, until, [&state] { return state.stopping; });
}
