// Stop bars that share a "link" text switch together. All three operations
// read barTable-shaped lists only; the caller holds stateMutex when it passes
// barTable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "state/records.h"

// One partner of a switch group.
struct BarSwitch {
  std::string name;  // the partner's id
  bool on = false;   // its new state (the switched bar's)
  bool previousOn = false;
  std::uint64_t stamp = 0;  // the group's stamp
};

// The switch group of one bar switch.
struct LinkedBarSet {
  std::string barId;
  bool on = false;
  std::vector<BarSwitch> switches;      // switchable partners, in ListLinkedBars order
  std::vector<std::string> clearedIds;  // on false: the bar, then each partner switched
  std::vector<std::string> linkGroup;   // every partner, INOP and no-entry included
};

// The other bars of the airport (exact code) with the same non-empty link as
// `barId`, in table order.
std::vector<std::string> FindLinkGroup(const std::vector<StopBar>& bars, const std::string& airport,
                                       const std::string& barId);

// FindLinkGroup without partners that are INOP or no-entry bars.
std::vector<std::string> ListLinkedBars(const std::vector<StopBar>& bars, const std::string& airport,
                                        const std::string& barId);

// The group that switching `bar` (id `barId`) to `on` with `stamp` moves.
LinkedBarSet BuildBarSwitchGroup(const std::vector<StopBar>& bars, const StopBar& bar,
                                 const std::string& barId, bool on, std::uint64_t stamp);
