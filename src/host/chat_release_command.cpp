// ".vrn releaseall": gives up every runway claim of this controller. The
// service worker asks the service; here the claims stop counting as this
// controller's at once, and nothing re-claims them.
#include <mutex>

#include "host/chat_commands.h"
#include "state/claims.h"
#include "state/shared_state.h"

void RunReleaseAllCommand(const ChatCommand&) {
  releaseAllRequest.exchange(2);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ClearClaimIntents();
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // The THL and REL claim maps wait for the service's answer.
    for (auto& entry : barClaims) entry.second = false;
    claimList.clear();
    ++changeCounter;
  }
  ChatReply("Releasing all your runway claims.");
}
