/*
 * Works out which other stop bars move along when one is switched, by comparing link texts within
 * one airport, and notes each partner's old and new state. The table is only read; carrying out
 * the switches is left to the caller.
 */
#include "state/linked_bars.h"

#include "state/bar_table.h"

std::vector<std::string> FindLinkGroup(const std::vector<StopBar>& bars, const std::string& airport,
                                       const std::string& barId) {
  const StopBar* self = FindStopBar(bars, airport, barId);
  // Without the test for an empty link, all unlinked bars of an airport would count as one group.
  if (!self || self->link.empty()) return {};
  std::vector<std::string> group;
  for (const StopBar& bar : bars) {
    if (bar.airport == airport && bar.id != barId && bar.link == self->link) group.push_back(bar.id);
  }
  return group;
}

std::vector<std::string> ListLinkedBars(const std::vector<StopBar>& bars, const std::string& airport,
                                        const std::string& barId) {
  std::vector<std::string> switchable;
  for (const std::string& id : FindLinkGroup(bars, airport, barId)) {
    const StopBar* partner = FindStopBar(bars, airport, id);
    if (partner && !partner->inop && !partner->noentry) switchable.push_back(id);
  }
  return switchable;
}

LinkedBarSet BuildBarSwitchGroup(const std::vector<StopBar>& bars, const StopBar& bar,
                                 const std::string& barId, bool on, std::uint64_t stamp) {
  LinkedBarSet set;
  set.barId = barId;
  set.on = on;
  set.linkGroup = FindLinkGroup(bars, bar.airport, barId);
  // Switching A off with partners B and an INOP C gives `clearedIds` A, B, one switch for B, and a
  // `linkGroup` of B, C. Switching on leaves `clearedIds` empty.
  if (!on) set.clearedIds.push_back(barId);
  for (const std::string& id : ListLinkedBars(bars, bar.airport, barId)) {
    const StopBar* partner = FindStopBar(bars, bar.airport, id);
    if (!partner) continue;
    // A partner that already has the new state is listed as well, with `previousOn` equal to `on`.
    set.switches.push_back({id, on, partner->on, stamp});
    if (!on) set.clearedIds.push_back(id);
  }
  return set;
}
