#include "service/connection_notices.h"

#include <mutex>

#include "state/shared_state.h"

namespace {

constexpr int kPassesPerStillTrying = 100;

void PostConnectionNotice(const char* text, bool quiet) {
  std::lock_guard<std::mutex> lock(stateMutex);
  connectionNotice = {text, quiet};
}

}  // namespace

void FinishPassConnection(ConnectionWatch& watch, bool hasToken, bool hasAirports, bool reached) {
  if (serverReachable.exchange(reached) != reached) {
    // The product button's status square shows it.
    std::lock_guard<std::mutex> lock(stateMutex);
    ++changeCounter;
  }
  if (!hasToken || !hasAirports) return;
  if (!reached && watch.lastPassReached) {
    PostConnectionNotice("Connection to the server lost - your stop bars are no longer syncing. Retrying...", false);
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
