// What the lead-off tick remembers of the rows it switched, which the service
// worker corrects from what reached the service and from each new airport map.
// Guarded by stateMutex.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "state/records.h"

// Per row key(ICAO, row id).
struct LeadOffMemory {
  std::map<std::string, bool> leadOffKnown;  // inhibited on the service, as far as known
  // Steady ns of the last switch: the airport map's older word on the row
  // does not count within 8 s of it.
  std::map<std::string, std::int64_t> leadOffSentAt;
  std::map<std::string, bool> leadOffLastSent;               // the inhibit state last sent
  std::map<std::string, std::int64_t> leadOffLastSentAt;     // steady ns of that switch
};

extern LeadOffMemory leadOffMemory;  // guarded

// The airport map's word on a row counts again this long after a switch.
inline constexpr std::int64_t kLeadOffEchoNs = 8'000'000'000;

// Forgets that the lead-off rows `ids` of `airport` were switched, so the next
// lead-off tick switches them again (after a switch that did not reach the
// service). Caller holds stateMutex.
void ForgetLeadOffRowSwitches(const std::string& airport, const std::vector<std::string>& ids);

// A new airport map was installed: each row not switched by this scope in the
// last 8 s takes its served state from the map (`listed`: key(ICAO, row id)
// of the rows the map's "leadOff" lists as inhibited). Caller holds
// stateMutex.
void NoteServedLeadOffRows(const std::vector<LeadOffRow>& rows, const std::set<std::string>& listed);

// Forgets every row the lead-off tick switched and every served state it
// took, so its next tick decides and switches every runway afresh (after the
// controller changed the lead-off mode). Caller holds stateMutex.
void ForgetAllLeadOffSwitches();
