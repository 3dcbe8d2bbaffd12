#include "service/device_link.h"

#include <mutex>

#include "state/shared_state.h"
#include "util/log.h"

void PromptDeviceLink() {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (!authToken.empty()) return;
  }
  if (deviceLinkStartTick.load() != 0) return;
  deviceLinkFailed.exchange(false);
  deviceLinkRequested.exchange(true);
  ShowChatMessage(
      "no token yet - opening Varnoke in your browser; sign in with VATSIM and approve, and the token "
      "comes back on its own",
      true, true);
}
