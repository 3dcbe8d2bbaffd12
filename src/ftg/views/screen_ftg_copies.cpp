/*
 * Brings a screen's private copies of published maps up to date by one shared routine that erases,
 * adds and replaces entries, with a separate test of sameness for each map. Networks and route
 * sets go through it on each call, while the states wait for a moved counter.
 */
#include "ftg/views/screen_ftg_copies.h"

#include <functional>

#include "scope/scope_screen.h"
#include "state/shared_state.h"
#include "state/standard_routes.h"
#include "state/taxi_network.h"

namespace {

bool SameNetwork(const TaxiNetwork& a, const TaxiNetwork& b) {
  return a.pubRev == b.pubRev && a.available == b.available && a.edges.size() == b.edges.size() &&
         a.geom == b.geom && a.geomRev == b.geomRev;
}

bool SameRouteSet(const FtgStandardRouteSet& a, const FtgStandardRouteSet& b) {
  return a.pubRev == b.pubRev && a.fetchedAt == b.fetchedAt;
}

// Drops the copies whose airport `published` no longer holds, then copies
// every entry that differs by `same`. True when it changed a copy.
template <typename Map, typename Same>
bool SyncCopies(Map& copies, const Map& published, Same same) {
  // Taken before the erase, so a smaller size afterwards shows that an airport was dropped;
  // insertions come later and set the flag themselves.
  const std::size_t before = copies.size();
  std::erase_if(copies, [&published](const auto& copy) { return published.count(copy.first) == 0; });
  bool changed = copies.size() != before;
  for (const auto& [icao, entry] : published) {
    const auto copy = copies.find(icao);
    if (copy == copies.end()) {
      copies.emplace(icao, entry);
      changed = true;
    } else if (!same(copy->second, entry)) {
      copy->second = entry;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

void RefreshScreenFtgCopies(ScopeScreen& screen) {
  SyncCopies(screen.taxiNetworkCopy, taxiNetworks, SameNetwork);
  SyncCopies(screen.stdRouteSetCopy, ftgStdRouteSets, SameRouteSet);
  // Whatever writes ftgStateByAirport moves changeCounter.
  if (screen.ftgStateCounter == changeCounter) return;
  // The revision moves only when a copy really changed, not on each move of the counter.
  if (SyncCopies(screen.ftgStateCopy, ftgStateByAirport, std::equal_to<FtgServerState>()))
    ++screen.ftgStateRevision;
  // Stored after the sync, so if a copy throws, the next pass compares again.
  screen.ftgStateCounter = changeCounter;
}
