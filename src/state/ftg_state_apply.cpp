#include "state/ftg_state_apply.h"

#include <algorithm>
#include <utility>

#include "state/shared_state.h"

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

bool ApplyFtgAirportState(const std::string& icao, FtgServerState state, FtgTables tables, bool* differs) {
  if (!state.active.empty() || !state.requests.empty()) tables.networkAirports.insert(icao);

  const auto oldIt = tables.states.find(icao);
  const FtgServerState* old = oldIt != tables.states.end() ? &oldIt->second : nullptr;
  const bool changed = DropOutdatedNetwork(icao, state, old, tables.networks);

  // The "|" is part of the prefix: EDD| never matches EDDF|...
  const std::string prefix = icao + "|";
  std::erase_if(tables.routeRunwayRevisions, [&](const auto& entry) {
    const std::string& key = entry.first;
    return key.starts_with(prefix) && !Listed(state.active, key.substr(prefix.size()));
  });

  // A route the service took from this scope after this state's read
  // began stays as it was shown; a state read since it landed has it (or
  // whatever came after it). Cancels and stops below still take it down.
  for (auto it = tables.routesLanded.lower_bound(prefix);
       it != tables.routesLanded.end() && it->first.starts_with(prefix);) {
    const std::string callsign = it->first.substr(prefix.size());
    if (tables.readBegan >= it->second || !Listed(state.active, callsign)) {
      it = tables.routesLanded.erase(it);
      continue;
    }
    ++it;
    if (old == nullptr || state.routes.count(callsign)) continue;
    const auto route = old->routes.find(callsign);
    if (route == old->routes.end()) continue;
    state.routes[callsign] = route->second;
    for (const std::int32_t edge : route->second) {
      if (old->greens.count(edge)) state.greens.insert(edge);
    }
    TakeEntry(state.ends, old->ends, callsign);
    state.sessions[callsign].stop.clear();
  }

  // A cancel or clear queued or on its way: the service's route is not
  // shown again, and the session keeps the stop it had. Looked up from the
  // cancels, which are few, not from the sessions, which can be thousands.
  if (old != nullptr) {
    const auto keepLocalView = [&](const std::string& callsign) {
      const auto session = old->sessions.find(callsign);
      if (session == old->sessions.end()) return;
      state.routes.erase(callsign);
      state.ends.erase(callsign);
      state.sessions[callsign].stop = session->second.stop;
    };
    for (const FtgOp& op : tables.outbox) {
      if (CancelsFtgFlight(op) && op.icao == icao) keepLocalView(op.callsign);
    }
    for (auto it = tables.cancelsSending.lower_bound(prefix);
         it != tables.cancelsSending.end() && it->starts_with(prefix); ++it) {
      keepLocalView(it->substr(prefix.size()));
    }
  }

  // A stop on its way, or taken after this state was read: the flight stays
  // stopped until the service's state shows it so, or no longer lists it.
  for (auto it = tables.stopsUnseen.lower_bound(prefix);
       it != tables.stopsUnseen.end() && it->starts_with(prefix);) {
    const std::string callsign = it->substr(prefix.size());
    const auto session = state.sessions.find(callsign);
    if (!Listed(state.active, callsign) || (session != state.sessions.end() && !session->second.stop.empty())) {
      it = tables.stopsUnseen.erase(it);
      continue;
    }
    state.routes.erase(callsign);
    state.ends.erase(callsign);
    state.sessions[callsign].stop = "stop";
    ++it;
  }

  // Compared in place: a copy of thousands of sessions would be made under
  // stateMutex only to be compared once.
  if (differs) *differs = old == nullptr || !(*old == state);
  tables.states.insert_or_assign(icao, std::move(state));
  return changed;
}

void ApplyFtgState(const std::string& icao, FtgServerState state, double readBegan) {
  const bool hadNetwork = taxiNetworks.count(icao) > 0;
  bool differs = false;
  const bool changed = ApplyFtgAirportState(
      icao, std::move(state),
      FtgTables{ftgStateByAirport, taxiNetworks, ftgRequestedKeys, ftgRouteRunwayRevisions, ftgOutbox,
                ftgStopsUnseen, ftgCancelsSending, ftgRoutesLanded, readBegan},
      &differs);
  if (changed) ftgPreviewInvalidated.exchange(true);
  // A state that only repeats the one installed asks no screen to redraw.
  const bool networkGone = hadNetwork && taxiNetworks.count(icao) == 0;
  if (differs || networkGone) ++changeCounter;
}

void ShowFtgGreensDown(const std::string& icao, const std::string& callsign) {
  ftgStopsUnseen.erase(icao + "|" + callsign);
  ftgRoutesLanded.erase(icao + "|" + callsign);
  const auto state = ftgStateByAirport.find(icao);
  if (state == ftgStateByAirport.end()) return;
  state->second.routes.erase(callsign);
  state->second.ends.erase(callsign);
  if (const auto session = state->second.sessions.find(callsign); session != state->second.sessions.end()) {
    session->second.stop.clear();
  }
  ++changeCounter;
}

void ShowServedFtgFlight(const std::string& icao, const std::string& callsign, const FtgServerState& served) {
  const auto installed = ftgStateByAirport.find(icao);
  if (installed == ftgStateByAirport.end()) return;
  // Shown as the service has it, also the route this scope saw it take.
  ftgRoutesLanded.erase(icao + "|" + callsign);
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
