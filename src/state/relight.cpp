#include "state/relight.h"

#include <algorithm>
#include <mutex>

#include "platform/sys/clock.h"
#include "state/bar_label.h"
#include "state/bar_table.h"
#include "state/claims.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/linked_bars.h"
#include "state/lvp.h"
#include "state/shared_state.h"
#include "state/unanswered_commands.h"
#include "state/unread_light_status.h"
#include "util/log.h"
#include "util/service_text.h"

namespace {

// Whether this controller may still light the bar. Caller holds stateMutex.
bool MayRelight(const StopBar& bar) {
  if (bar.on || bar.inop) return false;
  const int currentSet = IsLvpOnAt(bar.airport) ? 2 : 1;
  if ((bar.lvp & currentSet) == 0) return false;
  // The controller may have lost the runway or the right to drive bars since
  // the clear; a re-light then would switch a bar that is no longer theirs.
  return controllerEligible && tokenAuth.authState != 2 && IsBarRunwayMine(bar, barClaims);
}

// The clear's outcome is still open: the service has not acknowledged it
// (it is on its way, waits for the light lane, or failed and waits for its
// revert), or a status read settled it while its request still runs. A
// re-light then would replace the entry whose failure the revert tells the
// controller of, and its ON would wait behind the clear. Caller holds
// stateMutex.
bool ClearStillOpen(const std::string& key) {
  const auto entry = pendingBarCommands.find(key);
  if (entry != pendingBarCommands.end() && !entry->second.on && !entry->second.acknowledged) return true;
  return IsBarCommandRunning(key, false);
}

// The bar's airport cannot take its re-light yet: it is out of the active
// airports, or its records, their states or its claims are not read since it
// came back. Caller holds stateMutex.
bool AirportNotBack(const std::string& airport) {
  if (std::find(activeAirports.begin(), activeAirports.end(), airport) == activeAirports.end()) return true;
  const std::vector<StopBar>& bars = barTable.Read();
  const bool installed =
      std::any_of(bars.begin(), bars.end(), [&](const StopBar& bar) { return bar.airport == airport; });
  return !installed || IsLightStatusUnread(airport) || !ownershipReceivedAt.count(airport);
}

// Switches the bar and its link group on, as the click that cleared them
// switched them off; `misses` re-lights of it before never went out; `told`:
// the controller hears it once the service took it. Caller holds stateMutex.
void RelightBar(StopBar& bar, std::int32_t misses, bool told) {
  SwitchBarGroup(bar, true);
  PendingBarCommand& entry = pendingBarCommands[MakeCompositeKey(bar.airport, bar.id)];
  entry.relight = true;
  entry.relightMisses = misses;
  entry.relightTold = told;
  WriteLogLine("auto re-ON " + bar.airport + "/" + CleanServiceText(bar.id));
}

}  // namespace

std::unordered_map<std::string, RelightRetry> relightRetries;
std::unordered_map<std::string, std::int64_t> toldRelights;

std::string RelightNotSentText(const std::string& name, const std::string& airport) {
  return name + " @ " + airport + ": automatic re-light still not sent after " + std::to_string(kRelightMissesTold) +
         " tries - trying again; switch it on by hand if it cannot wait";
}

std::string RelitText(const std::string& name, const std::string& airport) {
  return name + " @ " + airport + ": re-lit automatically";
}

void NoteRelightTaken(const std::string& key, PendingBarCommand& entry) {
  if (!entry.relightTold) return;
  entry.relightTold = false;
  const KeyParts parts = SplitItemKey(key);
  lightCommandNotices.push_back(RelitText(BarChatName(FindStopBar(barTable, parts.airport, parts.item), parts.item),
                                          CleanServiceText(parts.airport)));
}

std::string RelightRefusedText(const std::string& name, const std::string& airport, const std::string& why) {
  return name + " @ " + airport + ": automatic re-light refused (" + why + ")";
}

void RelightDueBars() {
  std::lock_guard<std::mutex> lock(stateMutex);
  if (autoRelightDue.empty()) {
    toldRelights.clear();
    return;
  }
  const std::int64_t now = SteadyNanoseconds();
  std::vector<std::string> due;
  for (const auto& [key, at] : autoRelightDue) {
    if (at <= now) due.push_back(key);
  }
  std::sort(due.begin(), due.end());  // a stable order for the commands and the log
  for (const std::string& key : due) {
    // Due again once the clear's outcome is known; a clear that did not
    // take drops it then (the revert).
    if (ClearStillOpen(key)) continue;
    const auto entry = autoRelightDue.find(key);
    if (entry == autoRelightDue.end()) continue;  // already re-lit with its link group
    // Kept until the airport is back with its bars and their states; a bar
    // gone from the map it came back with drops it.
    const KeyParts parts = SplitItemKey(key);
    if (AirportNotBack(parts.airport)) continue;
    StopBar* bar = EditStopBar(barTable, parts.airport, parts.item);
    const std::int64_t at = entry->second;
    autoRelightDue.erase(entry);
    bool told = false;
    if (const auto armed = toldRelights.find(key); armed != toldRelights.end()) {
      told = armed->second == at;
      toldRelights.erase(armed);
    }
    // Counted on only by the re-light that was made again for this time.
    std::int32_t misses = 0;
    if (const auto retry = relightRetries.find(key); retry != relightRetries.end()) {
      if (retry->second.dueAt == at) misses = retry->second.misses;
      relightRetries.erase(retry);
    }
    if (!bar || !MayRelight(*bar)) continue;
    RelightBar(*bar, misses, told);
  }
}
