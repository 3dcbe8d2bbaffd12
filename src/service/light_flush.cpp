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

// Without a token: the lead-off switches cannot go out; forgetting their rows
// lets the lead-off tick queue them again once they can. Caller holds
// stateMutex.
void DropLeadOffSwitches() {
  for (const LeadOffInhibitPost& post : leadOffInhibitOutbox) {
    ForgetLeadOffRowSwitches(post.airport, ReadLeadOffRowIds(post.body));
  }
  leadOffInhibitOutbox.clear();
}

}  // namespace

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

void FlushLightOutbox(SignInPromptGate* signInPrompt) {
  std::string token;
  std::string callsign;
  std::deque<LightStatusPost> statusPosts;
  std::deque<LeadOffInhibitPost> leadOffPosts;
  std::deque<LightCommand> commands;
  bool controllerWorkWaits = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    token = authToken;
    callsign = myCallsign;
    if (token.empty()) {
      controllerWorkWaits = HoldsControllerCommand();
      DropLeadOffSwitches();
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
  SendLightCommands(LightCommandContext{callsign, token}, commands);
}

void FlushAfterSlice(SignInPromptGate& signInPrompt) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (lightStatusOutbox.empty() && lightCommandOutbox.empty()) return;
  }
  FlushLightOutbox(&signInPrompt);
}
