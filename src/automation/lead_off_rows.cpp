/*
 * Decides which lead-off rows to switch and queues one post per airport and state.
 * UpdateLeadOffRows takes stateMutex, hands the shared tables to SwitchLeadOffRows as a view and
 * moves the resulting posts to the outbox. SwitchLeadOffRows compares each row's wanted state with
 * what LeadOffMemory says is known and last sent, so an unchanged row causes no traffic. The light
 * sender is woken after the lock is released.
 */
#include "automation/lead_off_rows.h"

#include <map>
#include <mutex>
#include <string_view>

#include <nlohmann/json.hpp>

#include "automation/ticks.h"
#include "config/settings.h"
#include "platform/sys/clock.h"
#include "state/claims.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

constexpr std::int64_t kLeadOffResendNs = 60'000'000'000;

// Trims blanks and leading zeros but keeps the last character, so " 07L " becomes "7L" and "00"
// becomes "0".
std::string_view RunwayNameCore(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  while (name.size() > 1 && name.front() == '0') name.remove_prefix(1);
  return name;
}

// One of the airport's runways active for arrival is the row's.
bool IsArrivalRunwayActive(const std::set<std::string>& active, const std::string& airport, const std::string& rwy) {
  // The set is sorted, so one airport's keys stand together and the scan can stop at the first
  // other prefix. The separator in the prefix keeps a longer airport code from matching.
  const std::string prefix = airport + kKeySeparator;
  for (auto it = active.lower_bound(prefix); it != active.end() && it->compare(0, prefix.size(), prefix) == 0; ++it) {
    if (SameRunwayName(it->substr(prefix.size()), rwy)) return true;
  }
  return false;
}

std::string LogSuffix(std::int32_t mode, bool inhibit) {
  if (mode == 1) return " (Lead-off: On)";
  if (mode == 2) return " (Lead-off: Off)";
  return inhibit ? " (runway not active for arrival)" : " (runway active for arrival)";
}

}  // namespace

bool SameRunwayName(const std::string& a, const std::string& b) { return RunwayNameCore(a) == RunwayNameCore(b); }

// `memory` is updated as soon as a row is put in a post, so the caller must queue every post
// returned; a dropped one would still count as known.
LeadOffSwitching SwitchLeadOffRows(const LeadOffView& view, std::int32_t mode, LeadOffMemory& memory,
                                   std::int64_t nowNs) {
  // The first bar of each key, as the rows find their bar.
  std::unordered_map<std::string, const StopBar*> barsByKey;
  for (const StopBar& bar : view.bars) barsByKey.try_emplace(MakeCompositeKey(bar.airport, bar.id), &bar);

  std::map<std::string, std::vector<std::string>> groups[2];  // [inhibit]: ICAO -> row ids
  for (const LeadOffRow& row : view.rows) {
    // Only mode 0 looks at the runway, so a row without one can still be switched by modes 1 and
    // 2.
    if (mode == 0 && row.rwy.empty()) continue;
    const auto bar = barsByKey.find(MakeCompositeKey(row.airport, row.bar));
    if (bar == barsByKey.end() || !IsBarRunwayMine(*bar->second, view.barClaims)) continue;
    const bool inhibit = mode == 2 ? true : mode == 1 ? false
                                                      : !IsArrivalRunwayActive(view.activeArrivalRunways, row.airport,
                                                                               row.rwy);
    const std::string key = MakeCompositeKey(row.airport, row.id);
    if (view.panelRows.count(key)) continue;
    if (const auto known = memory.leadOffKnown.find(key); known != memory.leadOffKnown.end() && known->second == inhibit)
      continue;
    // Reached when the known state is absent or differs from the wanted one. A new wanted state
    // goes out at once; repeating the last one sent waits 60 s, so a row sent at 0 s is skipped at
    // 20 s and sent again at 60 s.
    const auto last = memory.leadOffLastSent.find(key);
    const bool changed = last == memory.leadOffLastSent.end() || last->second != inhibit;
    if (!changed) {
      const auto at = memory.leadOffLastSentAt.find(key);
      if (at != memory.leadOffLastSentAt.end() && nowNs - at->second < kLeadOffResendNs) continue;
    }
    memory.leadOffLastSent[key] = inhibit;
    memory.leadOffLastSentAt[key] = nowNs;
    memory.leadOffKnown[key] = inhibit;
    memory.leadOffSentAt[key] = nowNs;
    groups[inhibit ? 1 : 0][row.airport].push_back(row.id);
  }

  LeadOffSwitching switching;
  for (const bool inhibit : {false, true}) {
    for (const auto& [airport, ids] : groups[inhibit ? 1 : 0]) {
      // "on" refers to the inhibit, so true turns the rows' lights off, as the log line says.
      const nlohmann::json document{{"ids", ids}, {"on", inhibit}};
      switching.posts.push_back({airport, document.dump(), nowNs});
      switching.logLines.push_back("lead-off " + airport + ": " + std::to_string(ids.size()) +
                                   (inhibit ? " row(s) OFF" : " row(s) ON") + LogSuffix(mode, inhibit));
    }
  }
  return switching;
}

void UpdateLeadOffRows() {
  const std::int32_t mode = leadOffMode.load();
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // These values are guarded by stateMutex, so the early return has to sit inside the lock.
    if (leadOffRows.empty() || !controllerEligible || esConfig.leadOffAuthority != "scope") return;
    const LeadOffView view{leadOffRows, barTable, barClaims, activeArrivalRunways, panelLeadOffRows};
    LeadOffSwitching switching = SwitchLeadOffRows(view, mode, leadOffMemory, SteadyNanoseconds());
    queued = !switching.posts.empty();
    for (LeadOffInhibitPost& post : switching.posts) leadOffInhibitOutbox.push_back(std::move(post));
    for (const std::string& line : switching.logLines) WriteLogLine(line);
  }
  // The light lane carries them at once, not the worker's next pass, which
  // may be seconds away while the worker has nothing else to do.
  if (queued) WakeLightSender();
}
