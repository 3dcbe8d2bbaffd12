// Light commands: queueing a bar switch into the outbox with its pending
// entry, and the host timer's revert of commands nobody acknowledged within
// 8 s. Every operation expects the caller to hold stateMutex, except
// ReportUnsentCommands, which touches no shared state.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "state/records.h"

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

// The 8 s rule on the steady clock (nanoseconds).
bool IsPendingExpired(bool inFlight, std::int64_t queuedAt, std::int64_t now);

// Appends a bar command to lightCommandOutbox and overwrites the bar's
// pending entry (primary); a switch-off also stamps recentBarClears.
void QueueBarCommand(const std::string& airport, const std::string& barId, bool on,
                     std::uint64_t stamp, std::vector<std::string> partners);

// Switches a linked partner with the clicked bar: sets its `on` and its
// pending entry (not primary); no command of its own is queued.
void MarkBarChangePending(StopBar& bar, bool on, bool previousOn, std::uint64_t stamp);

// Erases expired entries in key order: acknowledged ones silently, the others
// with the bar put back to the service's state and one record each.
std::vector<RevertedBarCommand> RevertExpiredBarCommands(
    std::vector<StopBar>& bars, std::map<std::string, PendingBarCommand>& pending);
std::vector<RevertedIhpCommand> RevertExpiredIhpCommands(
    std::vector<StopBar>& bars, std::map<std::string, PendingIhpCommand>& pending);

// Remove-if over [first, last) of the outbox for the command of a reverted
// entry (same airport, name, stamp and on; or for IHPs "IHP-" + id and the
// sequence); returns the new end, the caller erases from there.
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

// Chat texts for switched bars the service never took, grouped by airport in
// order of first appearance: "B1 @ EDDF: not applied - server unreachable" or
// "EDDF: B1, B2 not applied - server unreachable". Items are (ICAO, name).
std::vector<std::string> ReportUnsentCommands(
    const std::vector<std::pair<std::string, std::string>>& items);
