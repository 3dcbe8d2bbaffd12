// UpdateFtgWindow: the rolling window's adapter on the host tick. One hold
// of stateMutex copies what the tick needs (and does the window tables'
// upkeep), the host is asked for the aircraft without it, the windows are
// worked out without it, and one more hold checks them against what the
// service accepted and queues the moved ones.
//
// Between calls the tick keeps, per flight, its route's line and the lit
// bars it crosses, and per airport a copy of the lit bars: a route is chained
// and crossed again only when its edges, its network or its airport's lit
// bars changed, not on every call.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/settings.h"
#include "ftg/network/route_geometry.h"
#include "ftg/session/rolling_window.h"
#include "ftg/session/upkeep.h"
#include "state/map_status.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// The lit bars of one airport as the routes there meet them.
struct AirportBars {
  std::vector<StopBar> bars;  // through BarForNetworkGeometry
  std::uint64_t version = 0;  // moves whenever `bars` is replaced
  bool esFrame = false;
};

// What the tick keeps of one flight's route between calls.
struct RouteMemory {
  std::vector<std::int32_t> edges;
  std::string netRev;
  std::int64_t networkReceivedAt = 0;
  bool usable = false;  // every edge is in the network and the line has two points
  RouteLine line;
  std::uint64_t barsVersion = 0;  // of the airport's bars the crossings were listed with
  std::vector<BarCrossing> crossings;
};

std::unordered_map<std::string, AirportBars> airportBars;
std::unordered_map<std::string, RouteMemory> routeMemory;
std::uint64_t barsVersions = 0;
bool keepMemory = true;

// One flight of this controller with a route, as copied for the tick.
struct WindowFlight {
  std::string key;
  std::string icao;
  std::string callsign;
  std::vector<std::int32_t> edges;
  double endM = 1e18;
  std::string netRev;
  std::uint64_t runwayRevision = 0;
  RouteMemory* route = nullptr;  // null: no usable line this call
};

// A window worked out for a flight, before the check against the accepted one.
struct WindowCandidate {
  WindowFlight* flight = nullptr;
  double along = 0.0;
  double total = 0.0;
  FtgWindow window;
  std::string barId;  // of the first lit bar ahead
  std::string barLabel;
};

bool SameBarGeometry(const StopBar& copy, const StopBar& bar, bool esFrame) {
  const std::vector<LatLon>& nodes = esFrame && !bar.displayPoints.empty() ? bar.displayPoints : bar.nodes;
  return copy.id == bar.id && copy.name == bar.name && copy.bidi == bar.bidi && copy.face == bar.face &&
         copy.nodes == nodes;
}

// Brings each airport's copy of its lit bars up to date, for the airports in
// `networks`. Only a bar list that changed is copied. Caller holds stateMutex.
void RefreshAirportBars(const std::unordered_map<std::string, const TaxiNetwork*>& networks) {
  std::unordered_map<std::string, size_t> matched;
  std::unordered_set<std::string> changed;
  for (const auto& [icao, network] : networks) {
    AirportBars& held = airportBars[icao];
    if (held.esFrame != network->esFrame) changed.insert(icao);
    matched[icao] = 0;
  }
  for (const StopBar& bar : barTable) {
    if (!bar.on) continue;
    const auto count = matched.find(bar.airport);
    if (count == matched.end() || changed.count(bar.airport)) continue;
    const AirportBars& held = airportBars[bar.airport];
    if (count->second >= held.bars.size() || !SameBarGeometry(held.bars[count->second], bar, held.esFrame)) {
      changed.insert(bar.airport);
    }
    ++count->second;
  }
  for (const auto& [icao, count] : matched) {
    if (count != airportBars[icao].bars.size()) changed.insert(icao);
  }
  for (const std::string& icao : changed) {
    const TaxiNetwork& network = *networks.at(icao);
    AirportBars& held = airportBars[icao];
    held.bars.clear();
    held.esFrame = network.esFrame;
    for (const StopBar& bar : barTable) {
      if (bar.on && bar.airport == icao) held.bars.push_back(BarForNetworkGeometry(bar, network));
    }
    held.version = ++barsVersions;
  }
  std::erase_if(airportBars, [&networks](const auto& entry) { return networks.count(entry.first) == 0; });
}

// The edges of `edges` the network lacks, each once, in route order.
std::vector<std::int32_t> MissingEdges(const TaxiNetwork& network, const std::vector<std::int32_t>& edges) {
  std::unordered_set<std::int32_t> known;
  known.reserve(network.edges.size());
  for (const TaxiEdge& edge : network.edges) known.insert(edge.id);
  std::vector<std::int32_t> missing;
  for (std::int32_t id : edges) {
    if (!known.count(id) && std::find(missing.begin(), missing.end(), id) == missing.end()) missing.push_back(id);
  }
  return missing;
}

// Brings the flight's route memory up to date with its edges and network:
// a route that names edges the network lacks is not followed, and the log
// says so once for that route and network. Caller holds stateMutex.
RouteMemory* RouteOf(const WindowFlight& flight, const TaxiNetwork& network, std::vector<std::string>& logLines) {
  RouteMemory& memory = routeMemory[flight.key];
  if (memory.edges != flight.edges || memory.netRev != network.pubRev ||
      memory.networkReceivedAt != network.receivedAt) {
    memory = RouteMemory{};
    memory.edges = flight.edges;
    memory.netRev = network.pubRev;
    memory.networkReceivedAt = network.receivedAt;
    const std::vector<std::int32_t> missing = MissingEdges(network, flight.edges);
    if (!missing.empty()) {
      std::string ids;
      for (std::int32_t id : missing) {
        if (!ids.empty()) ids += ',';
        ids += std::to_string(id);
      }
      logLines.push_back("ftg window " + flight.callsign + " @ " + flight.icao + ": route edges " + ids +
                         " not in taxi network " + network.pubRev + " - greens not moved");
    } else {
      memory.line = MakeRouteLine(ChainRouteEdges(network, flight.edges));
      memory.usable = memory.line.points.size() >= 2;
    }
  }
  return memory.usable ? &memory : nullptr;
}

// Step one: the window tables' upkeep; then the copy of this controller's
// routed flights with their lines. Caller holds stateMutex.
std::vector<WindowFlight> CopyFlights(double now, std::vector<std::string>& logLines) {
  FtgWindowTables& tables = ftgWindowTables;
  for (auto it = tables.windowRetryKeys.begin(); it != tables.windowRetryKeys.end();) {
    const auto retry = tables.windowRetryAt.find(*it);
    if (IsExpiredOrAbsent(retry == tables.windowRetryAt.end() ? nullptr : &retry->second, now)) {
      tables.windowSent.erase(*it);
      tables.windowSentBar.erase(*it);
      it = tables.windowRetryKeys.erase(it);
    } else {
      ++it;
    }
  }
  const auto routeOfKey = [](const std::string& key, const FtgServerState*& state,
                             std::string& callsign) -> const std::vector<std::int32_t>* {
    std::string icao;
    state = nullptr;
    if (!SplitFlightKey(key, icao, callsign)) return nullptr;
    const auto found = ftgStateByAirport.find(icao);
    if (found == ftgStateByAirport.end()) return nullptr;
    state = &found->second;
    const auto route = state->routes.find(callsign);
    return route == state->routes.end() ? nullptr : &route->second;
  };
  std::erase_if(tables.windowAcked, [&](const auto& entry) {
    const FtgServerState* state = nullptr;
    std::string callsign;
    const std::vector<std::int32_t>* route = routeOfKey(entry.first, state, callsign);
    return !route || *route != entry.second.edges || IsControlledByOther(*state, callsign, myCallsign);
  });
  std::erase_if(tables.windowRetryAt, [&](const auto& entry) {
    const FtgServerState* state = nullptr;
    std::string callsign;
    return routeOfKey(entry.first, state, callsign) == nullptr;
  });

  std::vector<WindowFlight> flights;
  std::unordered_map<std::string, const TaxiNetwork*> networks;
  for (const auto& [icao, state] : ftgStateByAirport) {
    for (const auto& [callsign, edges] : state.routes) {
      if (edges.empty() || IsControlledByOther(state, callsign, myCallsign)) continue;
      WindowFlight flight;
      flight.key = icao + "|" + callsign;
      flight.icao = icao;
      flight.callsign = callsign;
      flight.edges = edges;
      if (const auto end = state.ends.find(callsign); end != state.ends.end() && end->second > 0.0) {
        flight.endM = end->second;
      }
      const auto network = taxiNetworks.find(icao);
      if (network != taxiNetworks.end()) {
        flight.netRev = network->second.pubRev;
        if (network->second.available) networks[icao] = &network->second;
      }
      flight.runwayRevision = GetRunwayDataRevision(runwayDataRevisions, icao);
      flights.push_back(std::move(flight));
    }
  }
  if (!flights.empty()) RefreshAirportBars(networks);
  for (WindowFlight& flight : flights) {
    const auto network = networks.find(flight.icao);
    if (network != networks.end()) flight.route = RouteOf(flight, *network->second, logLines);
  }
  return flights;
}

// The host tables of flights that left the window (their route is gone from
// the state, or another controller runs them) are forgotten.
void ForgetFlightsNotIn(const std::vector<WindowFlight>& flights) {
  std::unordered_set<std::string> kept;
  for (const WindowFlight& flight : flights) kept.insert(flight.key);
  const auto gone = [&kept](const auto& entry) { return kept.count(entry.first) == 0; };
  std::erase_if(ftgWindowTables.windowSent, gone);
  std::erase_if(ftgWindowTables.windowSentBar, gone);
  std::erase_if(ftgWindowTables.windowLastAlong, gone);
  std::erase_if(ftgAtEndSince, gone);
  std::erase_if(routeMemory, gone);
}

// Steps three to ten for one flight: where the aircraft is on its route and
// the window it wants. False when the flight is skipped this call.
bool WorkOutWindow(RevaDiridPlugIn::CPlugIn& plugin, WindowFlight& flight, std::uint64_t barsVersion,
                   const std::vector<StopBar>* bars, const FtgWindowDistances& settings, double now,
                   WindowCandidate& candidate) {
  if (!flight.route) return false;
  RevaDiridPlugIn::CRadarTarget target = plugin.RadarTargetSelect(flight.callsign.c_str());
  if (!target.IsValid()) return false;
  const RevaDiridPlugIn::CPosition position = target.GetPosition().GetPosition();
  RouteMemory& route = *flight.route;
  const RouteProjection projection = ProjectOntoRoute(route.line, {position.m_Latitude, position.m_Longitude});
  const double total = std::min(route.line.Length(), flight.endM);
  double along = projection.along;
  if (projection.offset > 120.0 && ftgWindowTables.windowSent.count(flight.key)) {
    // Strayed: the window holds where it was.
    const auto last = ftgWindowTables.windowLastAlong.find(flight.key);
    along = last == ftgWindowTables.windowLastAlong.end() ? -1.0 : last->second;
  } else {
    ftgWindowTables.windowLastAlong[flight.key] = along;
  }
  if (along < 0.0) return false;

  double redBarAt = 1e18;
  std::string barId;
  if (bars) {
    if (route.barsVersion != barsVersion) {
      route.crossings = ListBarCrossings(route.line.points, *bars);
      route.barsVersion = barsVersion;
    }
    if (const BarCrossing* crossing = FirstCrossingFrom(route.crossings, along - 2.0)) {
      redBarAt = crossing->at;
      barId = crossing->barId;
      candidate.barId = crossing->barId;
      candidate.barLabel = crossing->barLabel;
    }
  }

  if (InFtgEndZone(along, projection.offset, total)) {
    double& since = ftgAtEndSince[flight.key];
    if (!(since > 0.0)) since = now;
  } else {
    ftgAtEndSince.erase(flight.key);
  }

  const std::optional<FtgWindow> window = PlaceFtgWindow(along, total, redBarAt, barId, settings);
  if (!window) return false;
  candidate.flight = &flight;
  candidate.along = along;
  candidate.total = total;
  candidate.window = *window;
  return true;
}

}  // namespace

void UpdateFtgWindow(RevaDiridPlugIn::CPlugIn& plugin) {
  const FtgSplitTimer timer(ftgTickSplit.windowNs);
  if (!keepMemory) ResetFtgWindowMemory();
  std::vector<std::string> logLines;
  std::vector<WindowFlight> flights;
  std::unordered_map<std::string, std::pair<std::uint64_t, const std::vector<StopBar>*>> bars;
  const double now = NowSeconds();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    flights = CopyFlights(now, logLines);
  }
  ForgetFlightsNotIn(flights);
  for (auto& [icao, held] : airportBars) bars[icao] = {held.version, &held.bars};

  const FtgWindowDistances settings{ftgRollingWindow.load(), static_cast<double>(ftgAhead),
                                   static_cast<double>(ftgBehind)};
  std::vector<WindowCandidate> candidates;
  for (WindowFlight& flight : flights) {
    const auto held = bars.find(flight.icao);
    WindowCandidate candidate;
    if (WorkOutWindow(plugin, flight, held == bars.end() ? 0 : held->second.first,
                      held == bars.end() ? nullptr : held->second.second, settings, now, candidate)) {
      candidates.push_back(std::move(candidate));
    }
  }

  if (!candidates.empty()) {
    std::lock_guard<std::mutex> lock(stateMutex);
    // The clock is read again under the lock: a status the poll thread
    // applied since the tick began is stamped later than `now`, and would
    // read as one from the future, that is, as stale.
    const double checkedAt = NowSeconds();
    for (WindowCandidate& candidate : candidates) {
      const WindowFlight& flight = *candidate.flight;
      const auto acked = ftgWindowTables.windowAcked.find(flight.key);
      const bool fresh = HasFreshLightStatus(lightStatusStamps, flight.icao, checkedAt);
      FtgWindow& window = candidate.window;
      // While the light status is stale only what the service already
      // accepted may be lit, and no new bar beyond it announced.
      if (!MergeTimeWindow(window, acked == ftgWindowTables.windowAcked.end() ? nullptr : &acked->second, fresh,
                           flight.edges, flight.netRev, flight.runwayRevision)) {
        continue;
      }
      auto& sent = ftgWindowTables.windowSent[flight.key];
      std::string& sentBar = ftgWindowTables.windowSentBar[flight.key];
      if (!FtgWindowMoved(sent, sentBar, window)) continue;
      sent = {window.s0, window.s1};
      sentBar = window.holdBar;
      // The stale-status merge may keep the bar the service accepted, which
      // the crossing found here did not name.
      const std::string& label =
          window.holdBar.empty() || window.holdBar == candidate.barId ? candidate.barLabel : window.holdBar;
      logLines.push_back(
          FormatFtgWindowLine(flight.callsign, flight.icao, candidate.along, window, candidate.total, label));
      FtgOp op;
      op.kind = "window";
      op.icao = flight.icao;
      op.callsign = flight.callsign;
      op.holdBar = window.holdBar;
      op.edges = flight.edges;
      op.rev = flight.netRev;
      op.s0 = window.s0;
      op.s1 = window.s1;
      op.holdAt = window.holdAt;
      op.runwayRev = flight.runwayRevision;
      ftgOutbox.push_back(std::move(op));
    }
  }
  for (const std::string& line : logLines) WriteLogLine(line);
}

void ResetFtgWindowMemory() {
  airportBars.clear();
  routeMemory.clear();
}

void KeepFtgWindowMemoryForTest(bool keep) { keepMemory = keep; }
