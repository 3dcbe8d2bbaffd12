/*
 * Brackets the posting of a command with in-flight marks on its pending entries. A begin call
 * checks that the command is still wanted and in time, then marks its own entry and its partners;
 * the matching end call, normally reached through the EndCommandSend destructor, takes the marks
 * off. Because the lock is free in between, the end calls test each entry again instead of relying
 * on what the begin call found.
 */
#include "state/light_command_send.h"

#include <mutex>

#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/service_text.h"

namespace {

template <typename Pending>
Pending* FindEntry(std::map<std::string, Pending>& pending, const std::string& airport, const std::string& id) {
  // The pointer leads into the map and holds only while the entry is not erased, so it must not be
  // kept beyond the caller's lock.
  auto it = pending.find(MakeCompositeKey(airport, id));
  return it == pending.end() ? nullptr : &it->second;
}

// The command's own entry, when `isOwn` takes it, and the partners' entries
// that `isPartner` takes are marked in flight or not.
template <typename Pending, typename IsOwn, typename IsPartner>
void MarkInFlight(std::map<std::string, Pending>& pending, const std::string& airport, const std::string& id,
                  const std::vector<std::string>& partners, bool inFlight, IsOwn isOwn, IsPartner isPartner) {
  if (Pending* entry = FindEntry(pending, airport, id); entry && isOwn(*entry)) entry->inFlight = inFlight;
  for (const std::string& partner : partners) {
    Pending* linked = FindEntry(pending, airport, partner);
    // A partner without an entry, or whose entry belongs to another command, is passed over and
    // does not stop the rest.
    if (linked && isPartner(*linked)) linked->inFlight = inFlight;
  }
}

}  // namespace

int BeginBarCommandSend(std::map<std::string, PendingBarCommand>& pending, const std::string& airport,
                        const std::string& barId, const std::vector<std::string>& partners,
                        const LightCommand& command) {
  PendingBarCommand* entry = FindEntry(pending, airport, barId);
  // These checks come before any mark is set, so a refused send leaves nothing to clear. A
  // replaced command reports kSendNotPending even if its time is also up.
  if (!entry || entry->stamp != command.stamp || entry->on != command.on) return kSendNotPending;
  if (IsBarDeadlinePassed(*entry, SteadyNanoseconds())) return kSendExpired;
  // The own entry was matched just above under the same lock, so its test can accept it outright;
  // partners still have to carry the stamp.
  MarkInFlight(pending, airport, barId, partners, true, [](const PendingBarCommand&) { return true; },
               [&](const PendingBarCommand& e) { return e.stamp == command.stamp; });
  // Only the command's own entry is noted as sent, and the end call does not take this back.
  entry->sent = true;
  return kSendGo;
}

int BeginIhpCommandSend(std::map<std::string, PendingIhpCommand>& pending, const std::string& airport,
                        const std::string& id, const std::vector<std::string>& partners,
                        const LightCommand& command) {
  const PendingIhpCommand* entry = FindEntry(pending, airport, id);
  if (!entry || entry->sequence != command.ihpSequence) return kSendNotPending;
  if (IsIhpDeadlinePassed(*entry, SteadyNanoseconds())) return kSendExpired;
  const auto sameCommand = [&](const PendingIhpCommand& e) { return e.sequence == command.ihpSequence; };
  MarkInFlight(pending, airport, id, partners, true, sameCommand, sameCommand);
  return kSendGo;
}

void EndBarCommandSend(std::map<std::string, PendingBarCommand>& pending, const std::string& airport,
                       const std::string& barId, const std::vector<std::string>& partners,
                       const LightCommand& command) {
  // The entry may have been replaced during the request: if stamp 7 was posted and 8 is now
  // pending, ending 7 must not clear a mark that belongs to 8.
  MarkInFlight(
      pending, airport, barId, partners, false,
      [&](const PendingBarCommand& e) { return e.stamp == command.stamp && e.on == command.on; },
      [&](const PendingBarCommand& e) { return e.stamp == command.stamp; });
}

void EndIhpCommandSend(std::map<std::string, PendingIhpCommand>& pending, const std::string& airport,
                       const std::string& id, const std::vector<std::string>& partners,
                       const LightCommand& command) {
  const auto sameCommand = [&](const PendingIhpCommand& e) { return e.sequence == command.ihpSequence; };
  MarkInFlight(pending, airport, id, partners, false, sameCommand, sameCommand);
}

EndCommandSend::~EndCommandSend() {
  // The flag is held by reference and read only now, so the sender can set it after creating this
  // object. Flag, command and key must all outlive it.
  if (!armed_) return;
  // An exception leaving a destructor would end the program, so it is caught here. Unwinding
  // releases the lock before the log line is written.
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
    WriteLogLine("status POST " + command_.airport + "/" + CleanServiceText(command_.name) + ": in-flight mark kept (" + e.what() +
                 ")");
  }
}
