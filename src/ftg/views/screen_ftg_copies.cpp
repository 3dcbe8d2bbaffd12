#include "ftg/views/screen_ftg_copies.h"

#include <functional>
#include <iterator>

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
// every entry that differs by `same`.
template <typename Map, typename Same>
void SyncCopies(Map& copies, const Map& published, Same same) {
  for (auto it = copies.begin(); it != copies.end();) {
    it = published.count(it->first) ? std::next(it) : copies.erase(it);
  }
  for (const auto& [icao, entry] : published) {
    const auto copy = copies.find(icao);
    if (copy == copies.end()) copies.emplace(icao, entry);
    else if (!same(copy->second, entry)) copy->second = entry;
  }
}

}  // namespace

void SyncFtgStateCopy(std::unordered_map<std::string, FtgServerState>& copy) {
  SyncCopies(copy, ftgStateByAirport, std::equal_to<FtgServerState>());
}

void RefreshScreenFtgCopies(ScopeScreen& screen) {
  SyncCopies(screen.taxiNetworkCopy, taxiNetworks, SameNetwork);
  SyncCopies(screen.stdRouteSetCopy, ftgStdRouteSets, SameRouteSet);
}
