// What the lead-off tick remembers of the rows it switched, which the service
// worker corrects from what reached the service and from each airport map.
// Guarded by stateMutex.
//
// Every switch keeps the time the service took it. The airport map's word on
// a row counts only when the map was read after the row's latest switch was
// taken: a map read before it (the cache may keep one for a minute) cannot
// undo it, and a switch not known to be taken (queued, in flight, or whose
// post failed) keeps the row's state as the tick last decided it.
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
  // Steady ns of the tick's latest switch of the row (its post's decidedAt).
  std::map<std::string, std::int64_t> leadOffSentAt;
  // Steady ns at which the service's answer took that switch; absent, or
  // older than leadOffSentAt, while it is not known to be taken.
  std::map<std::string, std::int64_t> leadOffTakenAt;
  std::map<std::string, bool> leadOffLastSent;               // the inhibit state last sent
  std::map<std::string, std::int64_t> leadOffLastSentAt;     // steady ns of that switch
};

extern LeadOffMemory leadOffMemory;  // guarded

// The switch the tick decided at `decidedAt` of the lead-off rows `ids` of
// `airport` was taken by the service, whose answer came at `answeredAt`
// (steady ns). A row switched again since keeps waiting for its newer
// switch. Caller holds stateMutex.
void NoteLeadOffRowsTaken(const std::string& airport, const std::vector<std::string>& ids, std::int64_t decidedAt,
                          std::int64_t answeredAt);

// The switch of the lead-off rows `ids` of `airport` did not reach the
// service: the next lead-off tick switches them again. What the service
// showed of them before does not count meanwhile. Caller holds stateMutex.
void ForgetLeadOffRowSwitches(const std::string& airport, const std::vector<std::string>& ids);

// An airport map was installed: each row takes its served state from it
// (`listed`: key(ICAO, row id) of the rows the map's "leadOff" lists as
// inhibited) when its airport's map was read (`readAt`: ICAO -> steady ns
// at which the read of the map began) after the row's latest switch was
// taken, or the row was never switched. Caller holds stateMutex.
void NoteServedLeadOffRows(const std::vector<LeadOffRow>& rows, const std::set<std::string>& listed,
                           const std::map<std::string, std::int64_t>& readAt);

// The latest time a lead-off switch at `airport` was taken (steady ns), or 0:
// a map of the airport read before it is to be read again. Caller holds
// stateMutex.
std::int64_t LatestLeadOffSwitchTaken(const std::string& airport);

// Forgets the served state of every row, so the next lead-off tick decides
// every runway afresh (after the controller changed the lead-off mode); the
// times of the switches stay, so a map read before one still does not count.
// Caller holds stateMutex.
void ForgetAllLeadOffSwitches();
