#include "service/light_flush.h"

#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sys/clock.h"
#include "service/light_delivery.h"
#include "service/light_push.h"
#include "service/sign_in_prompt.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// Without a token. A bar command that waits will be reverted saying no token
// is set; the automation's commands start their clock. True when the
// controller's own work waits. Caller holds stateMutex.
bool NoteCommandsWithoutToken(std::int64_t nowNs) {
  bool controllerWork = false;
  for (LightCommand& command : lightCommandOutbox) {
    if (!IsPendingKindCommand(command)) {
      if (command.heldSince == 0) command.heldSince = nowNs;
      continue;
    }
    controllerWork = true;
    if (command.isIhp) continue;
    const auto entry = pendingBarCommands.find(MakeCompositeKey(command.airport, command.name));
    if (entry != pendingBarCommands.end() && entry->second.stamp == command.stamp && entry->second.on == command.on)
      entry->second.sendFailure = kSendFailureNoToken;
  }
  return controllerWork;
}

// The automation's commands kept without a token are kept no longer than a
// bar command: they leave the outbox, and their THL runways are decided
// again once a token is set. Returns the log lines; sets the delivery's
// expiry to the next such command's. Caller holds stateMutex.
std::vector<std::string> DropStaleAutomationCommands(LightDelivery& delivery, std::int64_t nowNs) {
  std::vector<std::string> lines;
  std::int64_t next = std::numeric_limits<std::int64_t>::max();
  std::erase_if(lightCommandOutbox, [&](const LightCommand& command) {
    if (command.heldSince == 0) return false;
    if (!IsPendingExpired(false, command.heldSince, nowNs)) {
      next = std::min(next, command.heldSince + kCommandAckTimeoutNs + 1);
      return false;
    }
    lines.push_back("status POST " + command.airport + "/" + command.name +
                    " dropped: not sent within 8 s, no token set");
    if (command.name.rfind("THL-", 0) == 0)
      delivery.droppedThlKeys.insert(MakeCompositeKey(command.airport, command.name.substr(4)));
    return true;
  });
  delivery.thlExpiry = next == std::numeric_limits<std::int64_t>::max()
                           ? std::numeric_limits<double>::infinity()
                           : static_cast<double>(next) / static_cast<double>(kNanosecondsPerSecond);
  return lines;
}

void SendLightCommands(const LightCommandContext& context, const std::deque<LightCommand>& commands) {
  for (const LightCommand& command : commands) {
    RunLightCommandStep(command, [&] { PushLightCommand(context, command); });
  }
}

}  // namespace

void FlushLightOutbox(LightDelivery& delivery, SignInPromptGate* signInPrompt) {
  std::string token;
  std::string callsign;
  std::uint32_t tokenGeneration = 0;
  std::deque<LightStatusPost> statusPosts;
  std::deque<LeadOffInhibitPost> leadOffPosts;
  std::deque<LightCommand> commands;
  std::vector<std::string> dropped;
  bool controllerWorkWaits = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const std::int64_t nowNs = SteadyNanoseconds();
    token = authToken;
    callsign = myCallsign;
    tokenGeneration = tokenAuth.tokenGeneration;
    statusPosts.swap(lightStatusOutbox);
    leadOffPosts.swap(leadOffInhibitOutbox);
    if (token.empty()) controllerWorkWaits = NoteCommandsWithoutToken(nowNs);
    dropped = DropStaleAutomationCommands(delivery, nowNs);
    if (!token.empty()) {
      commands.swap(lightCommandOutbox);
      delivery.thlExpiry = std::numeric_limits<double>::infinity();
      HandBackThlRunways(delivery.droppedThlKeys);
      delivery.droppedThlKeys.clear();
    }
  }
  for (const std::string& line : dropped) WriteLogLine(line);
  if (token.empty()) {
    delivery.Keep(statusPosts, leadOffPosts);
    if (controllerWorkWaits && signInPrompt) signInPrompt->Raise();
    return;
  }
  if (signInPrompt) signInPrompt->NoteTokenSeen();

  RunSendStep([] { return std::string("light status and lead-off POST"); },
              [&] { delivery.Send(token, tokenGeneration, statusPosts, leadOffPosts); });
  SendLightCommands(LightCommandContext{callsign, token, tokenGeneration}, commands);
}

std::unique_ptr<LightCommandSend> StartLoneLightCommand(const LightDelivery& delivery) {
  if (!delivery.KeepsNothing()) return nullptr;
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
    if (send->Begin()) send->Start();
  });
  return send;
}
