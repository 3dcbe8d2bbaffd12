// ".vrn releaseall": gives up every runway claim of this controller. The
// service worker asks the service; here the claims stop counting as this
// controller's at once, and nothing re-claims them.
#include <mutex>

#include "host/chat_commands.h"
#include "state/claims.h"
#include "state/shared_state.h"

void RunReleaseAllCommand(const ChatCommand&) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ForgetOwnClaims();
    // Raised after the intents are gone, so the worker never sees the
    // request beside an intent that would claim again.
    releaseAllRequest.store(2);
  }
  ChatReply("Releasing all your runway claims.");
}
