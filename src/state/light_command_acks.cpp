/*
 * Settles the pending entries of a command once its answer, or the lack of one, is known.
 * AcknowledgeBarCommand and AcknowledgeIhpCommand first build a list with one outcome per name,
 * then carry out the resets, then the confirmations. A reset erases the entry and puts the record
 * back, while a confirmation only marks the entry and leaves it in its map. Entries are matched by
 * the command's stamp or sequence, so an answer to an older command leaves a newer entry alone.
 */
#include "state/light_command_acks.h"

#include "platform/sys/clock.h"
#include "state/bar_table.h"
#include "state/keys.h"
#include "state/light_status.h"
#include "state/relight.h"
#include "state/shared_state.h"
#include "state/unanswered_commands.h"
#include "util/service_text.h"

namespace {

// The own name (with revert) and then the partners.
std::vector<std::string> AckNames(const std::string& ownName, const LightCommand& command, bool revert) {
  std::vector<std::string> names;
  // The own name goes first, and the later loops keep this order, so it also leads the returned
  // reset names. Without a revert only the partners are judged here.
  if (revert) names.push_back(ownName);
  names.insert(names.end(), command.partners.begin(), command.partners.end());
  return names;
}

// The service's on value for a bar: only the boolean true counts.
bool ReadReplyBarOn(const nlohmann::json* reply, const std::string& name) {
  return reply && IsJsonFlagTrue(*reply, name);
}

// +1 forced on, -1 forced off, 0 automatic (no override object, no member, or
// a member that is not boolean).
std::int32_t ReadIhpOverride(const nlohmann::json* reply, const std::string& id) {
  if (!reply || !reply->is_object()) return 0;
  auto overrides = reply->find("ihpOverride");
  if (overrides == reply->end() || !overrides->is_object()) return 0;
  auto member = overrides->find(id);
  if (member == overrides->end() || !member->is_boolean()) return 0;
  return member->get<bool>() ? 1 : -1;
}

std::vector<AckOutcome> BuildBarAckList(const LightCommand& command, const nlohmann::json* reply, bool revert) {
  std::vector<AckOutcome> list;
  for (const std::string& name : AckNames(command.name, command, revert)) {
    AckOutcome item{name, kAckNone, false};
    auto entry = pendingBarCommands.find(MakeCompositeKey(command.airport, name));
    // An entry that is gone or carries another stamp keeps kAckNone, so neither loop of the caller
    // touches that bar.
    if (entry != pendingBarCommands.end() && entry->second.stamp == command.stamp) {
      if (revert) {
        item.outcome = kAckReset;
        // An undone command returns to the state from before the switch, whatever a reply says.
        item.value = entry->second.previousOn;
      } else {
        const bool served = ReadReplyBarOn(reply, name);
        // A partner switched on but absent from the reply reads as false: it is reset, with false
        // as its value. A partner switched off is confirmed by the same absence.
        item.outcome = served == entry->second.on ? kAckConfirmed : kAckReset;
        item.value = served;
      }
    }
    list.push_back(item);
  }
  return list;
}

std::vector<AckOutcome> BuildIhpAckList(const LightCommand& command, const std::string& ownId,
                                        const nlohmann::json* reply, bool revert) {
  std::vector<AckOutcome> list;
  for (const std::string& name : AckNames(ownId, command, revert)) {
    AckOutcome item{name, kAckNone, false};
    auto entry = pendingIhpCommands.find(MakeCompositeKey(command.airport, name));
    if (entry != pendingIhpCommands.end() && entry->second.sequence == command.ihpSequence) {
      // A revert resets without looking at the reply. Otherwise the override decides: a desired
      // state of 0 is confirmed by a reply with no override for the id, while 1 or -1 needs a
      // boolean member of that sense.
      item.outcome = !revert && ReadIhpOverride(reply, name) == entry->second.desiredState ? kAckConfirmed : kAckReset;
    }
    list.push_back(item);
  }
  return list;
}

}  // namespace

void ApplyBarAcknowledgement(StampedTable<StopBar>& bars, std::map<std::string, PendingBarCommand>& pending,
                             const LightCommand& command, const std::string& barId, bool on, std::uint64_t stamp,
                             bool served) {
  auto entry = pending.find(MakeCompositeKey(command.airport, barId));
  // The entry must still ask for the state the service reports. If it has been replaced, it stays
  // unacknowledged, yet the record below still learns what was served.
  if (entry != pending.end() && entry->second.stamp == stamp && entry->second.on == on && served == on) {
    entry->second.acknowledged = true;
    NoteBarStateConfirmed(entry->first, on, stamp, SteadyNanoseconds());
    NoteRelightTaken(entry->first, entry->second);
  }
  if (StopBar* bar = EditStopBar(bars, command.airport, barId)) bar->serverOn = served;
}

void ApplyIhpAcknowledgement(StampedTable<StopBar>& bars, std::map<std::string, PendingIhpCommand>& pending,
                             const LightCommand& command, const std::string& id, std::int32_t state,
                             std::int32_t sequence, bool servedLit) {
  bool acknowledged = false;
  // The entry and the record are updated separately: an answer that matches no entry still
  // refreshes the two server fields, but only a matching one reaches SetIhpState, so a superseded
  // command does not set the state over a newer one.
  auto entry = pending.find(MakeCompositeKey(command.airport, id));
  if (entry != pending.end() && entry->second.sequence == sequence && entry->second.desiredState == state) {
    entry->second.acknowledged = true;
    entry->second.acknowledgedLit = servedLit;
    acknowledged = true;
  }
  StopBar* record = EditStopBar(bars, command.airport, id);
  if (!record) return;
  record->serverIhpLit = servedLit;
  record->serverIhpState = state;
  if (acknowledged) SetIhpState(*record, state);
}

std::vector<std::string> AcknowledgeBarCommand(const LightCommand& command, const nlohmann::json* reply,
                                               bool revert) {
  const std::vector<AckOutcome> list = BuildBarAckList(command, reply, revert);
  std::vector<std::string> reset;
  for (const AckOutcome& item : list) {
    // Resets run before confirmations, and the outcomes were fixed beforehand, so erasing entries
    // here cannot change how another name is judged.
    if (item.outcome != kAckReset) continue;
    const std::string key = MakeCompositeKey(command.airport, item.name);
    auto entry = pendingBarCommands.find(key);
    if (entry != pendingBarCommands.end()) {
      // A reset switch-off is no clear the lead-on logic should react to.
      if (!entry->second.on) recentBarClears.erase(key);
      pendingBarCommands.erase(entry);
    }
    if (StopBar* bar = EditStopBar(barTable, command.airport, item.name)) {
      bar->on = item.value;
      // Without a reply there is no word from the service, so serverOn keeps its last value while
      // the shown state changes.
      if (reply) bar->serverOn = item.value;
    }
    reset.push_back(item.name);
  }
  for (const AckOutcome& item : list) {
    if (item.outcome != kAckConfirmed) continue;
    const bool served = ReadReplyBarOn(reply, item.name);
    // The list has already found the served value equal to the entry's on, so it can stand for
    // both arguments.
    ApplyBarAcknowledgement(barTable, pendingBarCommands, command, item.name, served, command.stamp, served);
  }
  // One step covers the whole group, however many names were reset; confirmations alone do not
  // advance the counter here.
  if (!reset.empty()) ++changeCounter;
  return reset;
}

std::vector<std::string> AcknowledgeIhpCommand(const LightCommand& command, const nlohmann::json* reply,
                                               bool revert) {
  // Pending IHP entries are keyed by the bare id, so the four characters of "IHP-" are cut off. A
  // name of four characters or fewer gives an empty id.
  const std::string ownId = command.name.size() > 4 ? command.name.substr(4) : std::string();
  const std::vector<AckOutcome> list = BuildIhpAckList(command, ownId, reply, revert);
  std::vector<std::string> reset;
  for (const AckOutcome& item : list) {
    if (item.outcome != kAckReset) continue;
    pendingIhpCommands.erase(MakeCompositeKey(command.airport, item.name));
    if (StopBar* record = EditStopBar(barTable, command.airport, item.name)) {
      // After a revert the server fields keep what was last served. Otherwise a partner was left
      // in another state, and the reply's own values replace them.
      if (!revert) {
        record->serverIhpLit = reply && IsJsonFlagTrue(*reply, "IHP-" + item.name);
        record->serverIhpState = ReadIhpOverride(reply, item.name);
      }
      ShowIhpState(*record, false, 0);
    }
    reset.push_back(item.name);
  }
  for (const AckOutcome& item : list) {
    if (item.outcome != kAckConfirmed) continue;
    const bool servedLit = reply && IsJsonFlagTrue(*reply, "IHP-" + item.name);
    ApplyIhpAcknowledgement(barTable, pendingIhpCommands, command, item.name, ReadIhpOverride(reply, item.name),
                            command.ihpSequence, servedLit);
  }
  if (!reset.empty()) ++changeCounter;
  return reset;
}

std::string DescribeLinkedPartners(const LightCommand& command, const std::vector<std::string>& names) {
  // The names to compare come from the acknowledge calls, which return IHP ids without the prefix,
  // so the own name needs the same cut to be recognised.
  const std::string ownKey = command.isIhp ? (command.name.size() > 4 ? command.name.substr(4) : std::string())
                                           : command.name;
  std::string text;
  for (const std::string& name : names) {
    if (name == ownKey) continue;
    // An empty text means this is the first partner, which opens the bracket; later ones only add
    // a comma. With no partner the text stays empty and no closing part is added.
    text += (text.empty() ? " (linked: " : ", ") + CleanServiceText(name);  // the service's ids
  }
  return text.empty() ? text : text + " reverted with it)";
}
