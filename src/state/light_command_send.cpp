#include "state/light_command_send.h"

#include <mutex>

#include "config/log.h"
#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/shared_state.h"

namespace {

PendingBarCommand* FindEntry(std::map<std::string, PendingBarCommand>& pending, const std::string& airport,
                             const std::string& id) {
  auto it = pending.find(MakeCompositeKey(airport, id));
  return it == pending.end() ? nullptr : &it->second;
}

PendingIhpCommand* FindEntry(std::map<std::string, PendingIhpCommand>& pending, const std::string& airport,
                             const std::string& id) {
  auto it = pending.find(MakeCompositeKey(airport, id));
  return it == pending.end() ? nullptr : &it->second;
}

}  // namespace

int BeginBarCommandSend(std::map<std::string, PendingBarCommand>& pending, const std::string& airport,
                        const std::string& barId, const std::vector<std::string>& partners,
                        const LightCommand& command) {
  PendingBarCommand* entry = FindEntry(pending, airport, barId);
  if (!entry || entry->stamp != command.stamp || entry->on != command.on) return kSendNotPending;
  if (IsBarDeadlinePassed(*entry, SteadyNanoseconds())) return kSendExpired;
  entry->inFlight = true;
  for (const std::string& partner : partners) {
    PendingBarCommand* linked = FindEntry(pending, airport, partner);
    if (linked && linked->stamp == command.stamp) linked->inFlight = true;
  }
  return kSendGo;
}

int BeginIhpCommandSend(std::map<std::string, PendingIhpCommand>& pending, const std::string& airport,
                        const std::string& id, const std::vector<std::string>& partners,
                        const LightCommand& command) {
  PendingIhpCommand* entry = FindEntry(pending, airport, id);
  if (!entry || entry->sequence != command.ihpSequence) return kSendNotPending;
  if (IsIhpDeadlinePassed(*entry, SteadyNanoseconds())) return kSendExpired;
  entry->inFlight = true;
  for (const std::string& partner : partners) {
    PendingIhpCommand* linked = FindEntry(pending, airport, partner);
    if (linked && linked->sequence == command.ihpSequence) linked->inFlight = true;
  }
  return kSendGo;
}

void EndBarCommandSend(std::map<std::string, PendingBarCommand>& pending, const std::string& airport,
                       const std::string& barId, const std::vector<std::string>& partners,
                       const LightCommand& command) {
  PendingBarCommand* entry = FindEntry(pending, airport, barId);
  if (entry && entry->stamp == command.stamp && entry->on == command.on) entry->inFlight = false;
  for (const std::string& partner : partners) {
    PendingBarCommand* linked = FindEntry(pending, airport, partner);
    if (linked && linked->stamp == command.stamp) linked->inFlight = false;
  }
}

void EndIhpCommandSend(std::map<std::string, PendingIhpCommand>& pending, const std::string& airport,
                       const std::string& id, const std::vector<std::string>& partners,
                       const LightCommand& command) {
  PendingIhpCommand* entry = FindEntry(pending, airport, id);
  if (entry && entry->sequence == command.ihpSequence) entry->inFlight = false;
  for (const std::string& partner : partners) {
    PendingIhpCommand* linked = FindEntry(pending, airport, partner);
    if (linked && linked->sequence == command.ihpSequence) linked->inFlight = false;
  }
}

EndCommandSend::~EndCommandSend() {
  if (!armed_) return;
  try {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (command_.isIhp) {
      EndIhpCommandSend(pendingIhpCommands, command_.airport, lightKey_, command_.partners, command_);
    } else {
      EndBarCommandSend(pendingBarCommands, command_.airport, lightKey_, command_.partners, command_);
    }
  } catch (const std::exception& e) {
    // Only an allocation can fail here; the entry then stays in flight and
    // is not reverted, which the log must say.
    WriteLogLine("status POST " + command_.airport + "/" + command_.name + ": in-flight mark kept (" + e.what() +
                 ")");
  }
}
