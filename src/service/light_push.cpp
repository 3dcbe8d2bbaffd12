#include "service/light_push.h"

#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/post_to_service.h"
#include "service/token_auth.h"
#include "state/bar_table.h"
#include "state/keys.h"
#include "state/light_command_acks.h"
#include "state/light_command_send.h"
#include "state/light_commands.h"
#include "state/light_status.h"
#include "state/relight.h"
#include "state/served_lights.h"
#include "state/shared_state.h"
#include "state/unanswered_commands.h"
#include "util/log.h"
#include "util/product.h"
#include "util/service_text.h"

namespace {

using nlohmann::json;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Printable ASCII without quote or backslash: it stands in a JSON string as
// it is.
bool IsPlainJsonText(const std::string& text) {
  for (const unsigned char c : text) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

// A light's name as the service gave it, fit for the log and the chat.
std::string Shown(const std::string& name) { return CleanServiceText(name); }

// An IHP command's name without "IHP-", any other command's name.
std::string LightKeyOf(const LightCommand& command) {
  if (!command.isIhp) return command.name;
  return command.name.size() > 4 ? command.name.substr(4) : std::string();
}

std::string StateWord(const LightCommand& command) {
  if (!command.isIhp) return command.on ? "ON" : "OFF";
  if (command.ihpState == 0) return "AUTOMATIC";
  return command.ihpState == 1 ? "ON" : "OFF";
}

// The record's name when it has one, else `fallback`. Caller holds stateMutex.
std::string DisplayNameOf(const std::string& airport, const std::string& id, const std::string& fallback) {
  const StopBar* record = FindStopBar(barTable, airport, id);
  return record && !record->name.empty() ? record->name : fallback;
}

// Any other failure keeps the bar's entry; once the in-flight mark is gone
// the host timer reverts it when it is 8 s old, saying why (`failure`). An
// entry a newer command overwrote meanwhile is left to it.
void NoteSendFailure(const LightCommand& command, std::int32_t failure) {
  if (command.isIhp) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  const auto entry = pendingBarCommands.find(MakeCompositeKey(command.airport, command.name));
  if (entry != pendingBarCommands.end() && entry->second.stamp == command.stamp && entry->second.on == command.on) {
    entry->second.sendFailure = failure;
  }
}

// Whether `command` is the pending automatic re-light of its bar. Caller
// holds stateMutex.
bool IsRelightCommand(const LightCommand& command) {
  const auto entry = pendingBarCommands.find(MakeCompositeKey(command.airport, command.name));
  return entry != pendingBarCommands.end() && entry->second.stamp == command.stamp &&
         entry->second.on == command.on && entry->second.relight;
}

// 2xx: confirm the own entry, then reset the partners the service left
// unchanged.
void ApplyAccepted(const LightCommand& command, const std::string& lightKey, bool pendingKind,
                   const std::optional<json>& answer) {
  const bool isObject = answer && answer->is_object();
  // The service answered but left the bar as it was: the revert after 8 s
  // says so, not that the server was away.
  if (pendingKind && !command.isIhp && isObject && IsJsonFlagTrue(*answer, command.name) != command.on) {
    NoteSendFailure(command, kSendFailureNotServed);
  }
  std::vector<std::string> skipped;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (pendingKind && command.isIhp) {
      bool served = false;
      if (isObject) {
        served = IsJsonFlagTrue(*answer, command.name);
      } else if (const StopBar* record = FindStopBar(barTable, command.airport, lightKey)) {
        served = record->ihpLit;
      }
      ApplyIhpAcknowledgement(barTable, pendingIhpCommands, command, lightKey, command.ihpState,
                              command.ihpSequence, served);
      ++changeCounter;
    } else if (pendingKind) {
      // An answer without a document counts as done.
      const bool served = isObject ? IsJsonFlagTrue(*answer, command.name) : command.on;
      ApplyBarAcknowledgement(barTable, pendingBarCommands, command, command.name, command.on, command.stamp,
                              served);
    }
    if (!command.partners.empty() && isObject) {
      skipped = command.isIhp ? AcknowledgeIhpCommand(command, &*answer, false)
                              : AcknowledgeBarCommand(command, &*answer, false);
    }
  }
  for (const std::string& name : skipped) {
    WriteLogLine("status linked " + command.airport + "/" + Shown(name) +
                 " -> left unchanged by the server (skipped), reverted");
  }
}

// 401 or 403: the command and its partners go back; a 403 on a bar, REL or
// lead-on light tells the controller why.
void ApplyRefused(const LightCommand& command, const std::string& lightKey, int status, const std::string& body) {
  const std::string error = ReplyErrorText(body);
  std::vector<std::string> reverted;
  bool relight = false;  // the automatic re-light, not a controller's switch
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::string display = command.name;
    if (command.isIhp) {
      reverted = AcknowledgeIhpCommand(command, nullptr, true);
      display = DisplayNameOf(command.airport, lightKey, display);
    } else {
      relight = IsRelightCommand(command);
      if (command.stamp != 0) {
        reverted = AcknowledgeBarCommand(command, nullptr, true);
      } else {
        // Without a stamp there is no group to reset; the bar itself goes
        // back to what the service shows so it never keeps a refused state.
        // An entry a newer command overwrote meanwhile is left to it.
        const std::string key = MakeCompositeKey(command.airport, command.name);
        auto entry = pendingBarCommands.find(key);
        if (entry != pendingBarCommands.end() && entry->second.stamp == 0 && entry->second.on == command.on) {
          pendingBarCommands.erase(entry);
          if (StopBar* record = EditStopBar(barTable, command.airport, command.name)) {
            record->on = record->serverOn && !record->inop;
            ++changeCounter;
          }
        }
      }
      display = DisplayNameOf(command.airport, command.name, display);
    }
    ownershipChanged.store(true);
    if (relight) {
      generalNotice = {RelightRefusedText(Shown(display), command.airport, DescribePostFailure(status, error)), false};
    } else if (!command.isIhp && !StartsWith(command.name, "THL-")) {
      if (status == 403) {
        generalNotice = {Shown(display) + " @ " + command.airport + ": " +
                             (error.empty() ? "refused by the server" : error),
                         false};
      } else {
        generalNotice = {Shown(display) + " @ " + command.airport + ": not applied - the server refused the token",
                         false};
      }
    }
  }
  WriteLogLine("status " + std::to_string(status) + " " + command.airport + "/" + Shown(command.name) + " -> reverted" +
               (error.empty() ? "" : " (" + error + ")") + DescribeLinkedPartners(command, reverted));
}

// 409: the light is out of service; it is recorded as INOP and switched off.
void ApplyOutOfService(const LightCommand& command, const std::string& body) {
  const std::string error = ReplyErrorText(body);
  std::vector<std::string> reverted;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::string display = command.name;
    inopKeys.insert(MakeCompositeKey(command.airport, command.name));
    airportStates.airports[command.airport].inopNames.insert(command.name);
    if (command.stamp != 0) reverted = AcknowledgeBarCommand(command, nullptr, true);
    if (StopBar* record = EditStopBar(barTable, command.airport, command.name)) {
      record->inop = true;
      record->on = false;
      if (!record->name.empty()) display = record->name;
    }
    ++changeCounter;
    ownershipChanged.store(true);
    if (!StartsWith(command.name, "THL-")) {
      generalNotice = {Shown(display) + " @ " + command.airport + ": " +
                           (error.empty() ? "out of service (INOP) - not available" : error),
                       false};
    }
  }
  WriteLogLine("status 409 (INOP) " + command.airport + "/" + Shown(command.name) + " -> reverted" +
               DescribeLinkedPartners(command, reverted));
}

}  // namespace

void ApplyThlRefusal(const std::string& airport, const std::string& name, int status, const std::string& body) {
  if (status != 401 && status != 403) return;
  LightCommand command;
  command.airport = airport;
  command.name = name;
  ApplyRefused(command, name, status, body);
}

bool IsPendingKindCommand(const LightCommand& command) { return !IsAutomationLightName(command.name); }

std::string BuildLightCommandBody(const LightCommand& command, const std::string& callsign) {
  const char* on = command.on ? "true" : "false";
  if (command.isIhp) on = command.ihpState == 0 ? "null" : command.ihpState == 1 ? "true" : "false";
  // The common command (a name that needs no escaping, no THL extras) is
  // written directly: the JSON library's document and writer cost more than
  // the rest of the command's way to the wire. The keys are in the order the
  // library writes them.
  if (command.armed.empty() && command.hazard.empty() && IsPlainJsonText(command.name)) {
    std::string text = "{\"id\":\"" + command.name + "\",";
    if (command.length >= 0) text += "\"len\":" + std::to_string(command.length) + ",";
    text += std::string("\"on\":") + on + "}";
    return text;
  }
  json body = json::object();
  body["id"] = command.name;
  if (command.isIhp) {
    body["on"] = command.ihpState == 0 ? json(nullptr) : json(command.ihpState == 1);
  } else {
    body["on"] = command.on;
  }
  if (command.length >= 0) body["len"] = command.length;
  if (!command.armed.empty() || !command.hazard.empty()) {
    body["armed"] = command.armed;
    body["hazard"] = command.hazard;
    body["predicted"] = command.predicted;
    body["atc"] = callsign;
    body["v"] = pluginVersion;
  }
  return body.dump();
}

LightCommandSend::LightCommandSend(LightCommandContext context, LightCommand command)
    : context_(std::move(context)),
      command_(std::move(command)),
      lightKey_(LightKeyOf(command_)),
      pendingKind_(IsPendingKindCommand(command_)),
      endSend_(armed_, command_, lightKey_) {}

LightCommandSend::~LightCommandSend() = default;

bool LightCommandSend::Begin() {
  if (!pendingKind_) return true;
  int begin = kSendGo;
  {
    // One hold of the lock for the send's start and its ticket: this is
    // the way of a controller's click to the wire.
    std::lock_guard<std::mutex> lock(stateMutex);
    begin = command_.isIhp
                ? BeginIhpCommandSend(pendingIhpCommands, command_.airport, lightKey_, command_.partners, command_)
                : BeginBarCommandSend(pendingBarCommands, command_.airport, lightKey_, command_.partners, command_);
    if (begin == kSendGo && !command_.isIhp) {
      const std::string key = MakeCompositeKey(command_.airport, command_.name);
      // A plain clear in automatic mode: its re-light, should it land late.
      const bool relight = !command_.on && autoRelightDue.count(key) > 0;
      NoteBarCommandSent(key, command_.on, command_.stamp, relight, UtcClockText());
    }
    if (begin == kSendGo) ticket_ = IssueWriteTicket(tokenAuth, context_.tokenGeneration);
  }
  if (begin != kSendGo) {
    WriteLogLine("status POST " + command_.airport + "/" + Shown(command_.name) + " dropped: " +
                 (begin == kSendExpired ? "not sent within 8 s, reverted"
                                        : "no longer pending (reverted, superseded or already served)"));
    return false;
  }
  armed_ = true;
  return true;
}

void LightCommandSend::Start(StartedHttpPostPtr kept) {
  const std::string body = BuildLightCommandBody(command_, context_.callsign);
  const std::string path =
      "/api/status/" + command_.airport + (command_.isIhp && !command_.partners.empty() ? "?ihp=1" : "");
  if (!pendingKind_) ticket_ = MakeWriteTicket(context_.tokenGeneration);
  post_ = std::move(kept);
  if (post_) {
    StartHttpPost(*post_, path, body, context_.token);
  } else {
    post_ = StartHttpPost(apiHost, 443, path, body, context_.token);
  }
  started_ = true;
}

void LightCommandSend::Finish() {
  if (!started_) return;
  started_ = false;
  const LightCommand& command = command_;
  const std::string& lightKey = lightKey_;
  const bool pendingKind = pendingKind_;
  std::string response;
  int status = 0;
  bool wentOut = false;
  bool ok = post_ && FinishHttpPost(*post_, response, &status, &wentOut);
  post_.reset();
  NoteAuthorizedResult(ticket_, status, response);
  // Whether a status read showed the command's state while its request ran.
  CommandEnd end = CommandEnd::kOpen;
  if (pendingKind && !command.isIhp) {
    // Without an answer a command that went out may still be applied later.
    std::lock_guard<std::mutex> lock(stateMutex);
    end = NoteBarCommandEnded(MakeCompositeKey(command.airport, command.name), command.on, command.stamp,
                              status != 0 || !wentOut, SteadyNanoseconds());
  }
  const bool settled = end != CommandEnd::kOpen;
  // A 2xx whose body was cut short, or is there but no JSON, tells nothing
  // about the light: a failure, not a success. An empty body counts as done.
  const bool answered2xx = status >= 200 && status <= 299;
  std::optional<json> answer;
  if (ok && !response.empty()) {
    answer = ParseReply(response);
    ok = answer.has_value();
  }
  // What the answer cannot tell, the status read already did: the command
  // took, and its pending entry went with that read.
  const bool unanswered = !ok && status == 0 && wentOut;
  const bool appliedUnread = settled && !ok && (answered2xx || unanswered);

  if (appliedUnread) {
    // Booked as applied: nothing to revert, nothing to tell.
  } else if (ok) {
    ApplyAccepted(command, lightKey, pendingKind, answer);
  } else if (status == 401 || status == 403) {
    ApplyRefused(command, lightKey, status, response);
  } else if (status == 409) {
    ApplyOutOfService(command, response);
  } else if (pendingKind) {
    NoteSendFailure(command, answered2xx   ? kSendFailureUnreadable
                             : status != 0 ? kSendFailureServerError
                             : wentOut     ? kSendFailureUnconfirmed
                                           : kSendFailureUnreachable);
  }
  // Logged once the answer is booked, so whoever reads the line finds its
  // outcome in place.
  if (appliedUnread && unanswered && end == CommandEnd::kSettledByOlder) {
    // What the status showed may be an older command of the same state
    // landing: this one was never seen to take.
    WriteLogLine("status POST " + command.airport + "/" + Shown(command.name) + " -> " + StateWord(command) +
                 " no answer (http 0) - the status read had shown " + StateWord(command) +
                 " meanwhile, which an earlier unanswered " + StateWord(command) + " may have made");
  } else if (appliedUnread) {
    WriteLogLine("status POST " + command.airport + "/" + Shown(command.name) + " -> " + StateWord(command) +
                 " applied (http " + std::to_string(status) + ") " + (unanswered ? "no answer" : "unreadable answer") +
                 " - the status read had shown it applied");
  } else if (pendingKind) {
    WriteLogLine("status POST " + command.airport + "/" + Shown(command.name) + " -> " + StateWord(command) +
                 (ok ? " ok" : " FAILED") + " (http " + std::to_string(status) + ")" +
                 (!ok && answered2xx ? " unreadable answer" : unanswered ? " no answer" : ""));
  }
}

void PushLightCommand(const LightCommandContext& context, const LightCommand& command) {
  LightCommandSend send(context, command);
  if (!send.Begin()) return;
  send.Start();
  send.Finish();
}
