/*
 * Holds threads on the state's condition variable until a deadline passes or a value guarded by
 * stateMutex tells them to go on; the release functions change that value under the mutex before
 * they notify, so a waiter cannot miss the change.
 */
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

bool PauseForFault(ServiceState& state, int ms) {
  std::unique_lock<std::mutex> lock(state.stateMutex);
  // The count at entry marks this delay: a release moves it on and ends the waits already running,
  // while a later wait starts from the new count.
  const std::uint64_t released = state.delaysReleased;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  state.changed.wait_until(lock, until, [&state, released] { return state.stopping || state.delaysReleased != released; });
  return !state.stopping;
}

void ReleaseFaultDelays(ServiceState& state) {
  {
    std::lock_guard<std::mutex> lock(state.stateMutex);
    ++state.delaysReleased;
  }
  state.changed.notify_all();
}
