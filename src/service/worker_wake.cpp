/*
 * Decides on the host timer whether the sleeping service worker should run a pass. Each pass
 * leaves behind a copy of its inputs, guarded by stateMutex, and the planned time of the next pass
 * is kept in an atomic. WakeWorkerForDueWork weighs both together with the request flags and the
 * outboxes, then raises passWanted, which TakePassWanted reads and clears in one step.
 */
#include "service/worker_wake.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/sys/clock.h"
#include "service/pass_snapshot.h"
#include "service/poll_thread.h"
#include "state/ftg_state.h"
#include "state/ground_map_queue.h"
#include "state/shared_state.h"

namespace {

// What the last pass worked from. Guarded by stateMutex.
struct PassInputs {
  bool known = false;
  std::string token;
  std::uint32_t tokenGeneration = 0;
  bool tokenRefused = false;
  bool eligible = false;
  bool pollReached = true;
  std::vector<std::string> airports;
  std::set<std::string> laneAirports;
};
PassInputs lastPassInputs;

// 0 means no time is planned, which switches the clock test off.
std::atomic<std::int64_t> nextPassAt{0};
std::atomic<bool> passWanted{false};

// Caller holds stateMutex.
bool WorkQueuedOrInputsMoved() {
  if (!claimOutbox.empty() || !ftgOutbox.empty() || !thlFramesOutbox.empty() || !groundMapUploadQueue.empty()) {
    return true;
  }
  // Before a first pass is noted there is nothing to compare with, so only queued work counts.
  if (!lastPassInputs.known) return false;
  return authToken != lastPassInputs.token || tokenAuth.tokenGeneration != lastPassInputs.tokenGeneration ||
         (tokenAuth.authState == 2) != lastPassInputs.tokenRefused || controllerEligible != lastPassInputs.eligible || pollReachable.load() != lastPassInputs.pollReached ||
         activeAirports != lastPassInputs.airports || pollLaneAirports != lastPassInputs.laneAirports;
}

}  // namespace

void NotePassInputs(const PassSnapshot& pass) {
  std::lock_guard<std::mutex> lock(stateMutex);
  lastPassInputs.known = true;
  // Taken from the snapshot, not the live state: a token replaced while the pass ran still differs
  // at the next timer call and brings another pass.
  lastPassInputs.token = pass.token;
  lastPassInputs.tokenGeneration = pass.tokenGeneration;
  lastPassInputs.tokenRefused = pass.tokenRefused;
  lastPassInputs.eligible = pass.eligible;
  lastPassInputs.pollReached = pollReachable.load();
  lastPassInputs.airports = pass.airports;
  lastPassInputs.laneAirports = pass.laneAirports;
}

void NoteNextPass(std::int64_t at) { nextPassAt.store(at); }

bool TakePassWanted() { return passWanted.exchange(false); }

void AskForPass() {
  passWanted.store(true);
  WakeServiceWorker();
}

void WakeWorkerForDueWork() {
  bool due = airportsChanged.load() || lvpChanged.load() || releaseAllRequest.load() != 0 ||
             deviceLinkRequested.load() || panelPairRequested.load();
  if (!due) {
    const std::int64_t at = nextPassAt.load();
    due = at != 0 && SteadyNanoseconds() >= at;
  }
  // The lock is taken only when the atomics gave no reason.
  if (!due) {
    std::lock_guard<std::mutex> lock(stateMutex);
    due = WorkQueuedOrInputsMoved();
  }
  // A request still pending is not repeated. The flag goes up before the wake, so the woken worker
  // finds it.
  if (!due || passWanted.load()) return;
  passWanted.store(true);
  WakeServiceWorker();
}

std::int64_t NextPassAtForTest() { return nextPassAt.load(); }

void ResetPassWakeForTest() {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    lastPassInputs = PassInputs{};
  }
  nextPassAt.store(0);
  passWanted.store(false);
}
