#include "state/ftg_state_apply.h"

#include <algorithm>
#include <utility>

#include "state/shared_state.h"
#include "util/log.h"

namespace {

bool Listed(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// A network stays only while the state names its revisions. Returns true
// when it went because the published revision moved.
bool DropOutdatedNetwork(const std::string& icao, const FtgServerState& state, const FtgServerState* old,
                         std::unordered_map<std::string, TaxiNetwork>& networks) {
  const auto it = networks.find(icao);
  if (it == networks.end() || !it->second.available || !state.available || state.rev.empty()) return false;
  const TaxiNetwork& network = it->second;
  if (network.pubRev != state.rev) {
    networks.erase(it);
    return true;
  }
  // A network marked stale was prepared from geometry the service has since
  // redone; it goes when the service prepares it again. A state that names
  // no geometry revision says nothing of the network's: dropping it then
  // would fetch the same network again, and drop it again at the next
  // state, so its routes would come and go on the screens.
  const bool geometryMoved = network.esStale ? (old != nullptr && old->esGeom != state.esGeom)
                                             : !state.esGeom.empty() && network.geomRev != state.esGeom;
  if (geometryMoved) networks.erase(it);
  return false;
}

// The flight's entry of `from` in `to`, or none when `from` has none.
template <typename Map>
void TakeEntry(Map& to, const Map& from, const std::string& callsign) {
  const auto entry = from.find(callsign);
  if (entry == from.end()) {
    to.erase(callsign);
  } else {
    to.insert_or_assign(callsign, entry->second);
  }
}

// The flight listed in `to` exactly when `from` lists it; the others keep
// their places.
void TakeListing(std::vector<std::string>& to, const std::vector<std::string>& from, const std::string& callsign) {
  const bool wanted = Listed(from, callsign);
  if (wanted == Listed(to, callsign)) return;
  if (wanted) {
    to.push_back(callsign);
  } else {
    std::erase(to, callsign);
  }
}

}  // namespace

bool CancelsFtgFlight(const FtgOp& op) { return op.kind == "cancel" || (op.kind == "route" && op.edges.empty()); }

bool HasQueuedFtgCancel(const std::deque<FtgOp>& outbox, const std::string& icao, const std::string& callsign) {
  return HasQueuedFtgCancel(outbox.begin(), outbox.end(), icao, callsign);
}

bool HasQueuedFtgCancel(std::deque<FtgOp>::const_iterator first, std::deque<FtgOp>::const_iterator last,
                        const std::string& icao, const std::string& callsign) {
  return std::any_of(first, last, [&](const FtgOp& op) {
    return CancelsFtgFlight(op) && op.icao == icao && op.callsign == callsign;
  });
}

FtgStateInstall ApplyFtgAirportState(const std::string& icao, FtgServerState state, FtgTables tables) {
  FtgStateInstall install;
  if (!state.active.empty() || !state.requests.empty()) tables.networkAirports.insert(icao);

  const auto oldIt = tables.states.find(icao);
  const FtgServerState* old = oldIt != tables.states.end() ? &oldIt->second : nullptr;
  install.republished = DropOutdatedNetwork(icao, state, old, tables.networks);

  // The "|" is part of the prefix: EDD| never matches EDDF|...
  const std::string prefix = icao + "|";
  std::erase_if(tables.routeRunwayRevisions, [&](const auto& entry) {
    const std::string& key = entry.first;
    return key.starts_with(prefix) && !Listed(state.active, key.substr(prefix.size()));
  });

  FtgWordsOnState words =
      ApplyFtgWords(icao, state, tables.readBegan, tables.now, tables.words, tables.wordsInDoubt);
  install.readAgain = words.readAgain;
  install.told = std::move(words.told);

  // Compared in place: a copy of thousands of sessions would be made under
  // stateMutex only to be compared once.
  install.differs = old == nullptr || !(*old == state);
  tables.states.insert_or_assign(icao, std::move(state));
  return install;
}

FtgStateApplied ApplyFtgState(const std::string& icao, FtgServerState state, double readBegan) {
  const bool hadNetwork = taxiNetworks.count(icao) > 0;
  FtgStateInstall install = ApplyFtgAirportState(
      icao, std::move(state),
      FtgTables{ftgStateByAirport, taxiNetworks, ftgRequestedKeys, ftgRouteRunwayRevisions, ftgWords,
                ftgWordsInDoubt, readBegan, NowSeconds()});
  if (install.republished) ftgPreviewInvalidated.exchange(true);
  // A state that only repeats the one installed asks no screen to redraw.
  const bool networkGone = hadNetwork && taxiNetworks.count(icao) == 0;
  if (install.differs || networkGone) ++changeCounter;
  FtgStateApplied applied;
  applied.readAgain = install.readAgain;
  for (std::string& text : install.told) {
    applied.logLines.push_back("ftg state " + icao + ": " + text);
    AddFtgNotice(std::move(text));
  }
  return applied;
}

void ShowServedFtgFlight(const std::string& icao, const std::string& callsign, const FtgServerState& served) {
  const auto installed = ftgStateByAirport.find(icao);
  if (installed == ftgStateByAirport.end()) return;
  // A copy of the airport's state, only after an operation failed.
  FtgServerState state = installed->second;
  TakeListing(state.active, served.active, callsign);
  TakeListing(state.requests, served.requests, callsign);
  TakeListing(state.declined, served.declined, callsign);
  TakeEntry(state.reqBy, served.reqBy, callsign);
  TakeEntry(state.sessions, served.sessions, callsign);
  TakeEntry(state.routes, served.routes, callsign);
  TakeEntry(state.ends, served.ends, callsign);
  if (const auto route = served.routes.find(callsign); route != served.routes.end()) {
    for (const std::int32_t edge : route->second) {
      if (served.greens.count(edge)) state.greens.insert(edge);
    }
  }
  ApplyFtgState(icao, std::move(state), kNoReadTime);
}
