/*
 * Queues light commands and pairs each bar or IHP switch with an entry in a pending map, so that a
 * switch nobody answers can be undone later. SwitchBarGroup is the widest path: it takes a new
 * stamp, queues one command for the clicked bar through QueueBarCommand and gives the partners
 * their entries through MarkBarChangePending. The stamp, or the sequence number for an IHP, ties
 * an entry to its command: RevertExpired erases an old entry and returns a copy, by which the
 * DropQueued functions find the command. TakeKeys locks stateMutex itself; the other functions
 * that touch shared state rely on the caller holding it.
 */
#include "state/light_commands.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/sys/clock.h"
#include "state/bar_table.h"
#include "state/ihp_state.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "state/unanswered_commands.h"

namespace {

// The record to write, or null; the stamp moves only when there is one.
StopBar* EditBarByKey(StampedTable<StopBar>& bars, const std::string& key) {
  const std::vector<StopBar>& rows = bars.Read();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (MakeCompositeKey(rows[i].airport, rows[i].id) == key) return &bars.Edit()[i];
  }
  return nullptr;
}

}  // namespace

// A command queued at 1 s is still live at exactly 9 s, because its age equals the limit and does
// not exceed it; one nanosecond later it is expired. While it is in flight its age does not count
// at all.
bool IsPendingExpired(bool inFlight, std::int64_t queuedAt, std::int64_t now) {
  return !inFlight && now - queuedAt > kCommandAckTimeoutNs;
}

void QueueBarCommand(const std::string& airport, const std::string& barId, bool on,
                     std::uint64_t stamp, std::vector<std::string> partners) {
  LightCommand command;
  command.airport = airport;
  command.name = barId;
  command.on = on;
  command.stamp = stamp;
  command.partners = std::move(partners);
  lightCommandOutbox.push_back(std::move(command));
  WakeLightSender();

  // Noted before the entry below is replaced, so an earlier command's entry for this bar is still
  // in pendingBarCommands during the call. MarkBarChangePending keeps the same order.
  const std::string key = MakeCompositeKey(airport, barId);
  NoteBarCommandQueued(key, on, stamp);
  PendingBarCommand& entry = pendingBarCommands[key];
  // Starting from a default entry drops what an earlier command left behind, such as its
  // acknowledged mark, which would make RevertExpired erase the new command silently.
  entry = PendingBarCommand{};
  entry.on = on;
  entry.time = SteadyNanoseconds();
  entry.previousOn = !on;
  entry.stamp = stamp;
  if (!on) recentBarClears[key] = SteadyNanoseconds();
}

std::int32_t QueueIhpCommand(const std::string& airport, const std::string& id, std::int32_t state,
                             std::vector<std::string> partners) {
  const std::int32_t sequence = ++ihpCommandSeq;
  LightCommand command;
  command.airport = airport;
  command.name = "IHP-" + id;
  // Only state 1 counts as on; 0 and -1 both give false, so ihpState has to carry the exact
  // request.
  command.on = state == 1;
  command.isIhp = true;
  command.ihpState = state;
  command.ihpSequence = sequence;
  command.partners = std::move(partners);
  lightCommandOutbox.push_back(std::move(command));
  WakeLightSender();

  // The key holds the bare id while the command's name has "IHP-" in front; DropQueuedIhpCommand
  // puts the prefix back when it looks for the command.
  PendingIhpCommand& entry = pendingIhpCommands[MakeCompositeKey(airport, id)];
  entry = PendingIhpCommand{};
  entry.desiredState = state;
  entry.sequence = sequence;
  entry.time = SteadyNanoseconds();
  return sequence;
}

std::set<std::string> thlRedecideKeys;
std::set<std::string> relRedecideKeys;

namespace {
// Raised by HandBackAutomationLights with each insert and lowered by TakeKeys, so a tick can learn
// without the lock that there is nothing to take.
std::atomic<bool> thlRedecideWaiting{false};
std::atomic<bool> relRedecideWaiting{false};

std::set<std::string> TakeKeys(std::set<std::string>& keys, std::atomic<bool>& waiting) {
  std::set<std::string> taken;
  if (!waiting.load()) return taken;
  std::lock_guard<std::mutex> lock(stateMutex);
  // The swap and the clearing of the flag share one lock, so a key inserted afterwards raises the
  // flag again. Keys handed back just after the unlocked test above wait for the next call.
  taken.swap(keys);
  waiting.store(false);
  return taken;
}
}  // namespace

std::set<std::string> TakeThlRedecideKeys() { return TakeKeys(thlRedecideKeys, thlRedecideWaiting); }

std::set<std::string> TakeRelRedecideKeys() { return TakeKeys(relRedecideKeys, relRedecideWaiting); }

void HandBackAutomationLights(const std::string& airport, const std::set<std::string>& names) {
  for (const std::string& name : names) {
    if (name.starts_with("THL-")) {
      // The four-character prefix is cut off, so "THL-25C" is stored under the designator "25C".
      thlRedecideKeys.insert(MakeCompositeKey(airport, name.substr(4)));
      thlRedecideWaiting.store(true);
    } else if (name.starts_with("REL-")) {
      relRedecideKeys.insert(MakeCompositeKey(airport, name.substr(4)));
      relRedecideWaiting.store(true);
    } else if (name.starts_with("LEAD-")) {
      // This key keeps the whole name with its "LEAD-" prefix, and no flag is raised because
      // TakeKeys does not serve heldLeadOnKeys.
      heldLeadOnKeys.insert(MakeCompositeKey(airport, name));
    }
  }
}

void QueueLightStatusPost(const std::string& airport, std::string body) {
  lightStatusOutbox.push_back(LightStatusPost{airport, std::move(body)});
  WakeLightSender();
}

void MarkBarChangePending(StopBar& bar, bool on, bool previousOn, std::uint64_t stamp) {
  bar.on = on;
  const std::string key = MakeCompositeKey(bar.airport, bar.id);
  NoteBarCommandQueued(key, on, stamp);
  PendingBarCommand& entry = pendingBarCommands[key];
  entry = PendingBarCommand{};
  entry.on = on;
  entry.time = SteadyNanoseconds();
  entry.previousOn = previousOn;
  entry.stamp = stamp;
  entry.primary = false;
  if (!on) recentBarClears[key] = SteadyNanoseconds();
}

namespace {

// Drops the expired entries of `pending`; each one nobody acknowledged is
// reverted: `restore(bar, entry)` puts its record (when still installed) back
// to the service's state and says whether what it shows changed.
template <typename Reverted, typename Pending, typename Restore>
std::vector<Reverted> RevertExpired(StampedTable<StopBar>& bars, std::map<std::string, Pending>& pending,
                                    Restore restore) {
  std::vector<Reverted> reverted;
  const std::int64_t now = SteadyNanoseconds();
  for (auto it = pending.begin(); it != pending.end();) {
    const Pending& entry = it->second;
    if (!IsPendingExpired(entry.inFlight, entry.time, now)) {
      ++it;
      continue;
    }
    if (!entry.acknowledged) {
      StopBar* bar = EditBarByKey(bars, it->first);
      // The entry is copied before the erase below invalidates the reference. With no record
      // installed the && skips restore, and the command is still reported, with changed false.
      reverted.push_back({it->first, entry, bar != nullptr && restore(*bar, entry)});
    }
    it = pending.erase(it);
  }
  return reverted;
}

}  // namespace

LinkedBarSet SwitchBarGroup(StopBar& bar, bool on) {
  const std::uint64_t stamp = ++changeCounter;
  bar.on = on;
  LinkedBarSet group = BuildBarSwitchGroup(barTable, bar, bar.id, on, stamp);
  std::vector<std::string> partners;
  for (const BarSwitch& s : group.switches) partners.push_back(s.name);
  QueueBarCommand(bar.airport, bar.id, on, stamp, partners);
  for (const BarSwitch& s : group.switches) {
    // When EditStopBar yields null the partner gets no pending entry, though the command queued
    // above still names it.
    if (StopBar* partner = EditStopBar(barTable, bar.airport, s.name)) {
      MarkBarChangePending(*partner, s.on, s.previousOn, stamp);
    }
  }
  for (const std::string& id : group.linkGroup) autoRelightDue.erase(MakeCompositeKey(bar.airport, id));
  return group;
}

std::vector<RevertedBarCommand> RevertExpiredBarCommands(
    StampedTable<StopBar>& bars, std::map<std::string, PendingBarCommand>& pending) {
  return RevertExpired<RevertedBarCommand>(bars, pending, [](StopBar& bar, const PendingBarCommand& entry) {
    // An inop bar goes dark whatever the service says, and its revert is not reported as a change.
    // For another bar, a request for on with serverOn false gives shown false and changed true.
    const bool shown = bar.serverOn && !bar.inop;
    bar.on = shown;
    return !bar.inop && entry.on != shown;
  });
}

std::vector<RevertedIhpCommand> RevertExpiredIhpCommands(
    StampedTable<StopBar>& bars, std::map<std::string, PendingIhpCommand>& pending) {
  return RevertExpired<RevertedIhpCommand>(bars, pending, [](StopBar& bar, const PendingIhpCommand&) {
    // Compared first, because ShowIhpState sets what the record shows.
    const bool changed = bar.ihpState != bar.serverIhpState;
    ShowIhpState(bar, false, 0);
    return changed;
  });
}

std::deque<LightCommand>::iterator DropQueuedBarCommand(std::deque<LightCommand>::iterator first,
                                                        std::deque<LightCommand>::iterator last,
                                                        const std::string& airport,
                                                        const std::string& barId,
                                                        const PendingBarCommand& reverted) {
  return std::remove_if(first, last, [&](const LightCommand& c) {
    // The stamp keeps a newer command for the same bar in the queue. A partner switched by
    // SwitchBarGroup finds nothing here under its own name, since that command carries the clicked
    // bar's.
    return !c.isIhp && c.airport == airport && c.name == barId && c.stamp == reverted.stamp &&
           c.on == reverted.on;
  });
}

std::deque<LightCommand>::iterator DropQueuedIhpCommand(std::deque<LightCommand>::iterator first,
                                                        std::deque<LightCommand>::iterator last,
                                                        const std::string& airport,
                                                        const std::string& id,
                                                        const PendingIhpCommand& reverted) {
  const std::string name = "IHP-" + id;
  return std::remove_if(first, last, [&](const LightCommand& c) {
    return c.isIhp && c.airport == airport && c.name == name && c.ihpSequence == reverted.sequence;
  });
}

std::string SendFailureWords(std::int32_t failure) {
  switch (failure) {
    case kSendFailureUnconfirmed:
      return "not confirmed - no answer from the server";
    case kSendFailureServerError:
      return "not applied - server error";
    case kSendFailureUnreadable:
      return "not applied - unreadable answer from the server";
    case kSendFailureNotServed:
      return "not applied - the server left it unchanged";
    case kSendFailureNoToken:
      return "not applied - no token set";

    // Covers kSendFailureUnreachable as well as a value outside the list.
    default:
      return "not applied - server unreachable";
  }
}

std::vector<std::string> ReportUnsentCommands(
    const std::vector<std::pair<std::string, std::string>>& items, const std::string& words) {
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const auto& item : items) {
    // Not a structured binding: clang 14 cannot capture one in the lambda.
    const std::string& icao = item.first;
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == icao; });
    // An insert may reallocate the vector and invalidate its iterators, so group takes the one
    // returned.
    if (group == groups.end()) group = groups.insert(groups.end(), {icao, {}});
    group->second.push_back(item.second);
  }
  std::vector<std::string> texts;
  for (const auto& [icao, names] : groups) {
    // Items (EDDF, B1), (EDDM, C1), (EDDF, B2) give one text starting "EDDF: B1, B2" and then one
    // starting "C1 @ EDDM:".
    if (names.size() == 1) {
      texts.push_back(names[0] + " @ " + icao + ": " + words);
      continue;
    }
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    texts.push_back(icao + ": " + joined + " " + words);
  }
  return texts;
}

std::vector<std::string> CollectNewlyFlaggedNames(const std::unordered_map<std::string, bool>& flags,
                                                  std::unordered_map<std::string, bool>& seen) {
  std::vector<std::string> names;
  for (const auto& [name, flagged] : flags) {
    // Presence in seen decides, not the value stored there. Nothing is removed here, so a name
    // that loses its flag and gets it back stays unreported while the caller keeps it in seen.
    if (!flagged || seen.count(name)) continue;
    seen[name] = true;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}
