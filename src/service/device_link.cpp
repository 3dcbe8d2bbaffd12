#include "service/device_link.h"

#include <mutex>

#include "state/shared_state.h"
#include "util/log.h"

void PromptDeviceLink() {
  {
    // Both under one hold: a link that just delivered a token shows either
    // as running or as done with its token in, never as neither.
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!authToken.empty() || deviceLinkStartTick.load() != 0) return;
  }
  // A start asked for and not taken yet: that one opens the browser.
  if (deviceLinkRequested.load()) return;
  RequestDeviceLink();
  ShowChatMessage(
      "no token yet - opening Varnoke in your browser; sign in with VATSIM and approve, and the token "
      "comes back on its own",
      true, true);
}

void RequestDeviceLink() {
  deviceLinkFailed.store(false);
  deviceLinkRequested.store(true);
}

void CancelDeviceLink() {
  deviceLinkStartTick.store(0);
  std::lock_guard<std::mutex> lock(stateMutex);
  deviceLinkCode.clear();
  deviceLinkSecret.clear();
  deviceLinkShortCode.clear();
  ++changeCounter;
}
