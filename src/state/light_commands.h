// Light commands: queueing a bar or IHP switch into the outbox with its
// pending entry, the 8 s rule, and the host timer's revert of commands nobody
// acknowledged in time. The send bracket is in light_command_send.h, the
// acknowledgements in light_command_acks.h.
//
// Every operation expects the caller to hold stateMutex, except the pure ones
// marked "pure" (they touch no shared state).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "state/linked_bars.h"
#include "state/records.h"
#include "state/stamped_table.h"

// An entry is live while in flight or at most this old; strictly older and
// not in flight, it is expired.
inline constexpr std::int64_t kCommandAckTimeoutNs = 8'000'000'000;

// A stop-bar command reverted by RevertExpiredBarCommands.
struct RevertedBarCommand {
  std::string key;          // key(ICAO, bar id)
  PendingBarCommand entry;  // as it was when reverted
  bool changed = false;     // the bar now shows another state than requested
};

// An IHP command reverted by RevertExpiredIhpCommands.
struct RevertedIhpCommand {
  std::string key;  // key(ICAO, IHP id without "IHP-")
  PendingIhpCommand entry;
  bool changed = false;  // the record's IHP state changed
};

// The 8 s rule on the steady clock (nanoseconds). Pure.
bool IsPendingExpired(bool inFlight, std::int64_t queuedAt, std::int64_t now);

// The same rule on an entry, under the names the callers use: "stale" where a
// document no longer gives way to it, "deadline passed" where it is reverted
// or not sent. Pure.
inline bool IsBarPendingStale(const PendingBarCommand& e, std::int64_t now) {
  return IsPendingExpired(e.inFlight, e.time, now);
}
inline bool IsIhpPendingStale(const PendingIhpCommand& e, std::int64_t now) {
  return IsPendingExpired(e.inFlight, e.time, now);
}
inline bool IsBarDeadlinePassed(const PendingBarCommand& e, std::int64_t now) { return IsBarPendingStale(e, now); }
inline bool IsIhpDeadlinePassed(const PendingIhpCommand& e, std::int64_t now) { return IsIhpPendingStale(e, now); }

// Appends a bar command to lightCommandOutbox and overwrites the bar's
// pending entry (primary; previousOn = !on); a switch-off also stamps
// recentBarClears. An older command for the bar still in the outbox is then
// refused by the send bracket. Wakes the light lane, which sends it at
// once. Caller holds stateMutex.
void QueueBarCommand(const std::string& airport, const std::string& barId, bool on,
                     std::uint64_t stamp, std::vector<std::string> partners);

// Appends an IHP command ("IHP-" + id) with the next ihpCommandSeq and
// overwrites the IHP's pending entry; returns the sequence number. The caller
// sets the record's state itself (SetIhpState). Wakes the light lane.
// Caller holds stateMutex.
std::int32_t QueueIhpCommand(const std::string& airport, const std::string& id, std::int32_t state,
                             std::vector<std::string> partners);

// Keys (ICAO, runway designator) of THL commands the service never got
// (decided while no token was set): the THL tick sends its present decision
// for each of those runways again. Guarded by stateMutex.
extern std::set<std::string> thlRedecideKeys;

// Takes thlRedecideKeys whole; takes stateMutex only when it holds any (the
// THL tick asks every second). The caller must not hold stateMutex.
std::set<std::string> TakeThlRedecideKeys();

// The same for the entrances (key(ICAO, anchor id)) whose REL state the
// service never got: the REL tick sends its present verdict for each.
// Guarded by stateMutex.
extern std::set<std::string> relRedecideKeys;

// Takes relRedecideKeys whole; takes stateMutex only when it holds any. The
// caller must not hold stateMutex.
std::set<std::string> TakeRelRedecideKeys();

// Hands lights whose decided state was never sent back to the engine that
// decides them ("THL-", "REL-" and "LEAD-" names; others are ignored): each
// sends its present decision for them on its next tick. Caller holds
// stateMutex.
void HandBackAutomationLights(const std::string& airport, const std::set<std::string>& names);

// Appends a light-status document (a compact JSON object of light names and
// states, as the lead-on and REL logic post them) to lightStatusOutbox and
// wakes the light lane. Caller holds stateMutex.
void QueueLightStatusPost(const std::string& airport, std::string body);

// Switches a linked partner with the clicked bar: sets its `on` and its
// pending entry (not primary); no command of its own is queued, the clicked
// bar's command names it. Caller holds stateMutex.
void MarkBarChangePending(StopBar& bar, bool on, bool previousOn, std::uint64_t stamp);

// Switches `bar` and its link group to `on` as one command with a fresh
// stamp: queues the bar's command naming its partners, marks each partner
// pending and drops the group's automatic re-lights (the switch decides for
// the whole group). Returns the group. Caller holds stateMutex.
LinkedBarSet SwitchBarGroup(StopBar& bar, bool on);

// Erases expired entries in key order: acknowledged ones silently, the others
// with the bar put back to the service's state and one record each. Caller
// holds stateMutex.
std::vector<RevertedBarCommand> RevertExpiredBarCommands(
    StampedTable<StopBar>& bars, std::map<std::string, PendingBarCommand>& pending);
std::vector<RevertedIhpCommand> RevertExpiredIhpCommands(
    StampedTable<StopBar>& bars, std::map<std::string, PendingIhpCommand>& pending);

// Remove-if over [first, last) of the outbox for the command of a reverted
// entry (same airport, name, stamp and on; or for IHPs "IHP-" + id and the
// sequence); returns the new end, the caller erases from there. Caller holds
// stateMutex when the range is lightCommandOutbox.
std::deque<LightCommand>::iterator DropQueuedBarCommand(std::deque<LightCommand>::iterator first,
                                                        std::deque<LightCommand>::iterator last,
                                                        const std::string& airport,
                                                        const std::string& barId,
                                                        const PendingBarCommand& reverted);
std::deque<LightCommand>::iterator DropQueuedIhpCommand(std::deque<LightCommand>::iterator first,
                                                        std::deque<LightCommand>::iterator last,
                                                        const std::string& airport,
                                                        const std::string& id,
                                                        const PendingIhpCommand& reverted);

// Why the last send of a bar command failed (PendingBarCommand::sendFailure).
inline constexpr std::int32_t kSendFailureUnreachable = 0;  // never reached the service
inline constexpr std::int32_t kSendFailureUnconfirmed = 1;  // went out, no answer: it may be applied
inline constexpr std::int32_t kSendFailureServerError = 2;  // an error status (5xx and the like)
inline constexpr std::int32_t kSendFailureUnreadable = 3;   // a 2xx answer that could not be read
inline constexpr std::int32_t kSendFailureNotServed = 4;    // a 2xx whose echo shows the bar unchanged
inline constexpr std::int32_t kSendFailureNoToken = 5;      // never sent: no token was set

// The chat words for a failure: "not applied - server unreachable", "not
// confirmed - no answer from the server", "not applied - server error", "not
// applied - unreadable answer from the server", "not applied - the server
// left it unchanged", "not applied - no token set". Pure.
std::string SendFailureWords(std::int32_t failure);

// Chat texts for switched bars the service never took, grouped by airport in
// order of first appearance: "B1 @ EDDF: <words>" or "EDDF: B1, B2 <words>",
// the words those of kSendFailureUnreachable unless given. Items are (ICAO,
// name). Pure.
std::vector<std::string> ReportUnsentCommands(
    const std::vector<std::pair<std::string, std::string>>& items,
    const std::string& words = SendFailureWords(kSendFailureUnreachable));

// The names flagged true in `flags` that `seen` does not hold yet, sorted
// (byte order); each is added to `seen`. The worker's claim pass uses it to
// log a claim made elsewhere once. Pure (works on its arguments only).
std::vector<std::string> CollectNewlyFlaggedNames(const std::unordered_map<std::string, bool>& flags,
                                                  std::unordered_map<std::string, bool>& seen);
