#include "state/lead_off_switches.h"

#include "platform/sys/clock.h"
#include "state/keys.h"

LeadOffMemory leadOffMemory;

void ForgetLeadOffRowSwitches(const std::string& airport, const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    const std::string key = MakeCompositeKey(airport, id);
    leadOffMemory.leadOffKnown.erase(key);
    leadOffMemory.leadOffSentAt.erase(key);
    leadOffMemory.leadOffLastSentAt.erase(key);
  }
}

void NoteServedLeadOffRows(const std::vector<LeadOffRow>& rows, const std::set<std::string>& listed) {
  const std::int64_t now = SteadyNanoseconds();
  for (const LeadOffRow& row : rows) {
    const std::string key = MakeCompositeKey(row.airport, row.id);
    const auto sent = leadOffMemory.leadOffSentAt.find(key);
    if (sent != leadOffMemory.leadOffSentAt.end()) {
      if (now - sent->second < kLeadOffEchoNs) continue;
      leadOffMemory.leadOffSentAt.erase(sent);
    }
    leadOffMemory.leadOffKnown[key] = listed.count(key) > 0;
  }
}

void ForgetAllLeadOffSwitches() {
  leadOffMemory.leadOffKnown.clear();
  leadOffMemory.leadOffSentAt.clear();
}
