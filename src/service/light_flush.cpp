#include "service/light_flush.h"

#include <deque>
#include <exception>
#include <mutex>
#include <string>

#include "service/lead_off_inhibit.h"
#include "service/lead_on_status.h"
#include "service/light_push.h"
#include "service/sign_in_prompt.h"
#include "state/lead_off_switches.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// Runs one send; what it throws is logged, and the flush goes on.
template <typename Send>
void SendOne(const std::string& what, Send&& send) {
  try {
    send();
  } catch (const std::exception& e) {
    WriteLogLine(what + " failed: " + e.what());
  } catch (...) {
    WriteLogLine(what + " failed");
  }
}

// Without a token. Caller holds stateMutex.
bool HoldsControllerCommand() {
  for (const LightCommand& command : lightCommandOutbox) {
    if (IsPendingKindCommand(command)) return true;
  }
  return false;
}

// Without a token: the automation's work cannot go out and must not pile up.
// Forgetting the lead-off rows lets the lead-off tick queue them again once
// they can; the light-status documents are queued again as the lights
// change. Caller holds stateMutex.
void DropAutomationWork() {
  for (const LeadOffInhibitPost& post : leadOffInhibitOutbox) {
    ForgetLeadOffRowSwitches(post.airport, ReadLeadOffRowIds(post.body));
  }
  leadOffInhibitOutbox.clear();
  lightStatusOutbox.clear();
}

void SendLightStatusPosts(const std::string& token, const std::deque<LightStatusPost>& posts) {
  const LeadOnStatusContext context{token};
  std::string response;
  for (const LightStatusPost& post : posts) {
    SendOne("light status POST " + post.airport, [&] { PostLeadOnStatus(context, post, response); });
  }
}

void SendLightCommands(const LightCommandContext& context, const std::deque<LightCommand>& commands) {
  for (const LightCommand& command : commands) {
    SendOne("status POST " + command.airport + "/" + command.name, [&] { PushLightCommand(context, command); });
  }
}

}  // namespace

void FlushLightOutbox(SignInPromptGate* signInPrompt) {
  std::string token;
  std::string callsign;
  std::uint32_t tokenGeneration = 0;
  std::deque<LightStatusPost> statusPosts;
  std::deque<LeadOffInhibitPost> leadOffPosts;
  std::deque<LightCommand> commands;
  bool controllerWorkWaits = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    token = authToken;
    callsign = myCallsign;
    tokenGeneration = tokenAuth.tokenGeneration;
    if (token.empty()) {
      controllerWorkWaits = HoldsControllerCommand();
      DropAutomationWork();
    } else {
      statusPosts.swap(lightStatusOutbox);
      leadOffPosts.swap(leadOffInhibitOutbox);
      commands.swap(lightCommandOutbox);
    }
  }
  if (token.empty()) {
    if (controllerWorkWaits && signInPrompt) signInPrompt->Raise();
    return;
  }
  if (signInPrompt) signInPrompt->NoteTokenSeen();

  SendLightStatusPosts(token, statusPosts);
  std::string response;
  for (const LeadOffInhibitPost& post : leadOffPosts) {
    SendOne("lead-off POST " + post.airport, [&] { PostLeadOffInhibit(token, post, response); });
  }
  SendLightCommands(LightCommandContext{callsign, token, tokenGeneration}, commands);
}
