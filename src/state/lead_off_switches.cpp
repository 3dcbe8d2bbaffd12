/*
 * Reconciles the remembered inhibit state of lead-off rows with two reports that can arrive in
 * either order: the answer to a switch and a freshly read airport map. A switch counts as taken
 * once its leadOffTakenAt is no older than its leadOffSentAt, and only then may a map overwrite
 * leadOffKnown.
 */
#include "state/lead_off_switches.h"

#include <algorithm>

#include "state/keys.h"

LeadOffMemory leadOffMemory;

void NoteLeadOffRowsTaken(const std::string& airport, const std::vector<std::string>& ids, std::int64_t decidedAt,
                          std::int64_t answeredAt) {
  for (const std::string& id : ids) {
    const std::string key = MakeCompositeKey(airport, id);
    const auto sent = leadOffMemory.leadOffSentAt.find(key);
    // The decision time identifies the switch: after switches at 100 and 200, the answer to the
    // first finds 200 here and is dropped.
    if (sent == leadOffMemory.leadOffSentAt.end() || sent->second != decidedAt) continue;
    leadOffMemory.leadOffTakenAt[key] = answeredAt;
  }
}

void ForgetLeadOffRowSwitches(const std::string& airport, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    const std::string key = MakeCompositeKey(airport, id);
    // leadOffSentAt stays, so without a taken time NoteServedLeadOffRows passes the row over until
    // a later switch is taken.
    leadOffMemory.leadOffKnown.erase(key);
    leadOffMemory.leadOffTakenAt.erase(key);
    leadOffMemory.leadOffLastSentAt.erase(key);
  }
}

void NoteServedLeadOffRows(const std::vector<LeadOffRow>& rows, const std::set<std::string>& listed,
                           const std::map<std::string, std::int64_t>& readAt) {
  for (const LeadOffRow& row : rows) {
    const auto read = readAt.find(row.airport);
    if (read == readAt.end()) continue;
    const std::string key = MakeCompositeKey(row.airport, row.id);
    if (const auto sent = leadOffMemory.leadOffSentAt.find(key); sent != leadOffMemory.leadOffSentAt.end()) {
      const auto taken = leadOffMemory.leadOffTakenAt.find(key);
      if (taken == leadOffMemory.leadOffTakenAt.end() || taken->second < sent->second) continue;
      if (read->second < taken->second) continue;
    }
    leadOffMemory.leadOffKnown[key] = listed.count(key) > 0;
  }
}

std::int64_t LatestLeadOffSwitchTaken(const std::string& airport) {
  const std::string prefix = airport + kKeySeparator;
  std::int64_t latest = 0;
  const auto& taken = leadOffMemory.leadOffTakenAt;
  // Keys sharing the prefix are adjacent in the sorted map, so the scan ends at the first other
  // key.
  for (auto it = taken.lower_bound(prefix); it != taken.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    latest = std::max(latest, it->second);
  }
  return latest;
}

void ForgetAllLeadOffSwitches() { leadOffMemory.leadOffKnown.clear(); }
