// Lead-off rows: the rows of lights that lead aircraft off a runway, lit by
// the service unless this scope inhibits them. Per row of a bar this
// controller holds, the lead-off mode decides: 0 inhibits a row while its
// runway is not active for arrival, 1 inhibits none, 2 inhibits all. Only
// changes are switched (and a switch the service has not taken after 60 s
// again), grouped per airport and state.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/lead_off_switches.h"
#include "state/records.h"

// Both names with blanks trimmed and leading zeros dropped (one character
// kept) are equal: 09 is 9. Case counts.
bool SameRunwayName(const std::string& a, const std::string& b);

// What the lead-off decision reads of the shared tables.
struct LeadOffView {
  const std::vector<LeadOffRow>& rows;
  const std::vector<StopBar>& bars;
  const std::unordered_map<std::string, bool>& barClaims;
  const std::set<std::string>& activeArrivalRunways;  // key(ICAO, runway)
  const std::set<std::string>& panelRows;             // key(ICAO, row id): the panel drives them
};

// The switches of one tick: the posts for the service, one per state and
// airport ("on" false before true, airports in ICAO order), each with its
// product-log line.
struct LeadOffSwitching {
  std::vector<LeadOffInhibitPost> posts;
  std::vector<std::string> logLines;
};

// Decides every row in `mode` at `nowNs` (steady ns) and records what it
// switches in `memory`. Pure over its arguments.
LeadOffSwitching SwitchLeadOffRows(const LeadOffView& view, std::int32_t mode, LeadOffMemory& memory,
                                   std::int64_t nowNs);
