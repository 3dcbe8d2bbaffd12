#include "service/connection_notices.h"

#include <atomic>
#include <mutex>

#include "platform/http/answer_watch.h"
#include "platform/sys/clock.h"
#include "state/shared_state.h"

namespace {

constexpr int kPassesPerStillTrying = 100;
constexpr const char* kLostText = "Connection to the server lost - your stop bars are no longer syncing. Retrying...";

// The host timer told the loss before the worker's pass ended.
std::atomic<bool> lossToldEarly{false};

void PostConnectionNotice(const char* text, bool quiet) {
  std::lock_guard<std::mutex> lock(stateMutex);
  connectionNotice = {text, quiet};
}

}  // namespace

void FinishPassConnection(ConnectionWatch& watch, bool hasToken, bool hasAirports, bool reached) {
  if (lossToldEarly.exchange(false)) {
    // That notice was this pass's: a failed pass counts from it, a good one
    // reconnects.
    watch.lastPassReached = false;
    watch.failedPasses = -1;
  }
  // Without a token nothing of this scope is synced, whatever answered: the
  // status report says "no token", not "connected".
  if (!hasToken) reached = false;
  if (serverReachable.exchange(reached) != reached) {
    // The product button's status square shows it.
    std::lock_guard<std::mutex> lock(stateMutex);
    ++changeCounter;
  }
  if (!hasToken || !hasAirports) return;
  if (!reached && watch.lastPassReached) {
    PostConnectionNotice(kLostText, false);
    watch.failedPasses = 0;
  } else if (!reached) {
    if (++watch.failedPasses >= kPassesPerStillTrying) {
      PostConnectionNotice("Still trying to reach the server... stop bars are not syncing.", false);
      watch.failedPasses = 0;
    }
  } else if (!watch.lastPassReached) {
    PostConnectionNotice("Reconnected to the server.", true);
  }
  watch.lastPassReached = reached;
}

bool ServiceStalled(const HttpAnswerWatch& watch, std::int64_t now) {
  return watch.unansweredSince != 0 && watch.lastAttemptAt > watch.unansweredSince &&
         now - watch.unansweredSince >= kStallBeforeLostNs;
}

void WatchForStalledService() {
  if (!serverReachable.load() || !ServiceStalled(ReadHttpAnswerWatch(), SteadyNanoseconds())) return;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (authToken.empty() || activeAirports.empty()) return;
    connectionNotice = {kLostText, false};
    ++changeCounter;  // the product button's status square
  }
  serverReachable.store(false);
  lossToldEarly.store(true);
}
