#include "service/light_flush.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/light_delivery.h"
#include "service/light_push.h"
#include "service/sign_in_prompt.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

std::atomic<std::uint64_t> flushesEnded{0};

// Without a token a bar command that waits will be reverted saying no token
// is set. True when the controller's own work is kept for the first time: a
// command asks for the sign-in once, however often it is kept after. Caller
// holds stateMutex.
bool NoteCommandsWithoutToken(std::int64_t nowNs) {
  bool newControllerWork = false;
  for (LightCommand& command : lightCommandOutbox) {
    const bool firstKept = command.heldSince == 0;
    if (firstKept) command.heldSince = nowNs;
    newControllerWork = newControllerWork || firstKept;
    if (command.isIhp) continue;
    const auto entry = pendingBarCommands.find(MakeCompositeKey(command.airport, command.name));
    if (entry != pendingBarCommands.end() && entry->second.stamp == command.stamp && entry->second.on == command.on)
      entry->second.sendFailure = kSendFailureNoToken;
  }
  return newControllerWork;
}

// The automation's light commands (THL) leave the command outbox for the
// light states' delivery, which keeps each light's newest state until the
// service took it; their body is the command's, with `callsign` as "atc".
// Caller holds stateMutex.
void TakeAutomationCommands(std::deque<LightStatusPost>& statusPosts, const std::string& callsign) {
  std::erase_if(lightCommandOutbox, [&](const LightCommand& command) {
    if (IsPendingKindCommand(command)) return false;
    statusPosts.push_back(LightStatusPost{command.airport, BuildLightCommandBody(command, callsign)});
    return true;
  });
}

void SendLightCommands(const LightCommandContext& context, const std::deque<LightCommand>& commands) {
  for (const LightCommand& command : commands) {
    RunLightCommandStep(command, [&] { PushLightCommand(context, command); });
  }
}

}  // namespace

void FlushLightOutbox(LightDelivery& delivery) {
  const struct CountedAtEnd {
    ~CountedAtEnd() { ++flushesEnded; }
  } counted;
  std::string token;
  std::string callsign;
  std::uint32_t tokenGeneration = 0;
  std::deque<LightStatusPost> statusPosts;
  std::deque<LeadOffInhibitPost> leadOffPosts;
  std::deque<LightCommand> commands;
  bool newControllerWork = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    token = authToken;
    callsign = myCallsign;
    tokenGeneration = tokenAuth.tokenGeneration;
    statusPosts.swap(lightStatusOutbox);
    leadOffPosts.swap(leadOffInhibitOutbox);
    TakeAutomationCommands(statusPosts, callsign);
    if (token.empty()) {
      newControllerWork = NoteCommandsWithoutToken(SteadyNanoseconds());
    } else {
      commands.swap(lightCommandOutbox);
    }
  }
  if (token.empty()) {
    delivery.Keep(statusPosts, leadOffPosts);
    if (newControllerWork) RaiseSignInPrompt();
    return;
  }

  RunSendStep([] { return std::string("light status and lead-off POST"); },
              [&] { delivery.Send(token, tokenGeneration, statusPosts, leadOffPosts); });
  SendLightCommands(LightCommandContext{callsign, token, tokenGeneration}, commands);
}

std::uint64_t LightFlushesForTest() { return flushesEnded.load(); }

std::unique_ptr<LightCommandSend> StartLoneLightCommand(const LightDelivery& delivery) {
  if (!delivery.KeepsNothing()) return nullptr;
  // The caller (a click, on the host's thread) must never wait for the
  // network: only on a connection kept open, where the request goes out in
  // one write, is the command sent from here. Taken first, so the worker
  // cannot take it meanwhile; a new connection is the lane's to make.
  StartedHttpPostPtr kept = ReserveKeptHttpPost(apiHost, 443);
  if (!kept) return nullptr;
  std::unique_ptr<LightCommandSend> send;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (authToken.empty() || !lightStatusOutbox.empty() || !leadOffInhibitOutbox.empty() ||
        lightCommandOutbox.size() != 1) {
      return nullptr;
    }
    LightCommand& command = lightCommandOutbox.front();
    if (!IsPendingKindCommand(command) || command.heldSince != 0) return nullptr;
    send = std::make_unique<LightCommandSend>(
        LightCommandContext{myCallsign, authToken, tokenAuth.tokenGeneration}, std::move(command));
    lightCommandOutbox.pop_front();
  }
  RunLightCommandStep(send->command(), [&] {
    if (send->Begin()) send->Start(std::move(kept));
  });
  return send;
}
