// UpdateFtgWindow: the rolling window's adapter on the host tick. One hold
// of stateMutex does the window tables' upkeep, the host is asked for the
// aircraft without it, one more hold copies the routed flights that are on
// the radar (and forgets the flights whose route left the state), the
// windows are worked out without it, and one more hold checks them against
// what the service accepted and queues the moved ones.
//
// Only flights on the radar are followed: their route's line is chained
// when they first need it, and then only again when their edges, their
// network or their airport's lit bars changed, on an index of the network's
// edges made once per network. However many sessions the service lists, a
// call costs what the aircraft on the radar cost.

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/settings.h"
#include "ftg/network/route_geometry.h"
#include "ftg/session/ftg_notes.h"
#include "ftg/session/ftg_radar.h"
#include "ftg/session/rolling_window.h"
#include "ftg/session/route_starts.h"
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
  std::optional<LatLon> start;  // where a route of one edge was chained from
  bool usable = false;  // every edge is in the network and the line has two points
  RouteLine line;
  std::uint64_t barsVersion = 0;  // of the airport's bars the crossings were listed with
  std::vector<BarCrossing> crossings;
};

// What the tick keeps of one airport's network: its edges by id, made once
// per network. The pointers lead into the network in taxiNetworks and are
// read only under stateMutex, after the network was found the same.
struct NetworkMemory {
  std::string pubRev;
  std::int64_t receivedAt = 0;
  const TaxiEdge* edgesAt = nullptr;
  std::size_t edgeCount = 0;
  LastEdgeById byId;
};

std::unordered_map<std::string, AirportBars> airportBars;
std::unordered_map<std::string, RouteMemory> routeMemory;
std::unordered_map<std::string, NetworkMemory> networkMemory;
std::uint64_t barsVersions = 0;
bool keepMemory = true;

// A flight of this controller with a route, on the radar, as copied for the
// tick.
struct WindowFlight {
  std::string key;
  std::string icao;
  std::string callsign;
  std::vector<std::int32_t> edges;
  double endM = 1e18;
  std::string netRev;
  std::uint64_t runwayRevision = 0;
  LatLon position;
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

// Erases the flight's note when it still says `text`: the controller may
// have been told something newer since.
void ClearNoteIfStill(const std::string& icao, const std::string& callsign, const std::string& text) {
  const auto note = ftgNotes.find(icao + "|" + callsign);
  if (note != ftgNotes.end() && note->second.text == text) ftgNotes.erase(note);
}

// The airport's network's edges by id, indexed again only when the
// network is another one. Caller holds stateMutex.
const LastEdgeById& EdgesOf(const std::string& icao, const TaxiNetwork& network) {
  NetworkMemory& memory = networkMemory[icao];
  if (memory.pubRev != network.pubRev || memory.receivedAt != network.receivedAt ||
      memory.edgesAt != network.edges.data() || memory.edgeCount != network.edges.size()) {
    memory.pubRev = network.pubRev;
    memory.receivedAt = network.receivedAt;
    memory.edgesAt = network.edges.data();
    memory.edgeCount = network.edges.size();
    memory.byId = IndexEdgesLastWins(network);
  }
  return memory.byId;
}

// The edges of `edges` the network lacks, each once, in route order.
std::vector<std::int32_t> MissingEdges(const LastEdgeById& byId, const std::vector<std::int32_t>& edges) {
  std::vector<std::int32_t> missing;
  for (std::int32_t id : edges) {
    if (!byId.count(id) && std::find(missing.begin(), missing.end(), id) == missing.end()) missing.push_back(id);
  }
  return missing;
}

std::string JoinIds(const std::vector<std::int32_t>& ids, std::size_t most) {
  std::string text;
  for (std::size_t i = 0; i < ids.size() && i < most; ++i) {
    if (!text.empty()) text += ',';
    text += std::to_string(ids[i]);
  }
  if (ids.size() > most) text += ",...";
  return text;
}

// Brings the flight's route memory up to date with its edges and network:
// a route that names edges the network lacks is not followed; the log, the
// flight's note and its tag say so once for that route and network. Caller
// holds stateMutex.
RouteMemory* RouteOf(const WindowFlight& flight, const TaxiNetwork& network, std::vector<std::string>& logLines) {
  RouteMemory& memory = routeMemory[flight.key];
  // A start recorded since (the route sent again from here) is taken up.
  const LatLon* recorded = FtgRouteStartOf(flight.key, flight.edges);
  if (memory.edges != flight.edges || memory.netRev != network.pubRev ||
      memory.networkReceivedAt != network.receivedAt || (recorded && memory.start != *recorded)) {
    memory = RouteMemory{};
    memory.edges = flight.edges;
    memory.netRev = network.pubRev;
    memory.networkReceivedAt = network.receivedAt;
    const LastEdgeById& byId = EdgesOf(flight.icao, network);
    const std::vector<std::int32_t> missing = MissingEdges(byId, flight.edges);
    const auto noted = ftgWindowOffNetwork.find(flight.key);
    if (!missing.empty()) {
      logLines.push_back("ftg window " + flight.callsign + " @ " + flight.icao + ": route edges " +
                         JoinIds(missing, missing.size()) + " not in taxi network " + network.pubRev +
                         " - greens not moved");
      const std::string note = OffNetworkNote(network.pubRev, missing);
      SetFtgNote(flight.icao, flight.callsign, note, 0);
      ftgWindowOffNetwork[flight.key] = note;
    } else {
      if (noted != ftgWindowOffNetwork.end()) {
        ClearNoteIfStill(flight.icao, flight.callsign, noted->second);
        ftgWindowOffNetwork.erase(noted);
      }
      std::vector<LatLon> line = ChainRouteEdges(byId, flight.edges);
      if (const LatLon* start = SettleFtgRouteStart(flight.key, flight.edges, line, &flight.position)) {
        memory.start = *start;
        line = ChainRouteEdges(byId, flight.edges, start);
      }
      memory.line = MakeRouteLine(std::move(line));
      memory.usable = memory.line.points.size() >= 2;
    }
  }
  return memory.usable ? &memory : nullptr;
}

// The state's route of the flight the key names, with the airport's state
// and the callsign; null when there is none. Caller holds stateMutex.
const std::vector<std::int32_t>* RouteOfKey(const std::string& key, const FtgServerState*& state,
                                            std::string& callsign) {
  std::string icao;
  state = nullptr;
  if (!SplitFlightKey(key, icao, callsign)) return nullptr;
  const auto found = ftgStateByAirport.find(icao);
  if (found == ftgStateByAirport.end()) return nullptr;
  state = &found->second;
  const auto route = state->routes.find(callsign);
  return route == state->routes.end() ? nullptr : &route->second;
}

// Step one: the window tables' upkeep. Caller holds stateMutex.
void KeepWindowTables(double now) {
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
  std::erase_if(tables.windowAcked, [](const auto& entry) {
    const FtgServerState* state = nullptr;
    std::string callsign;
    const std::vector<std::int32_t>* route = RouteOfKey(entry.first, state, callsign);
    return !route || *route != entry.second.edges || IsControlledByOther(*state, callsign, myCallsign);
  });
  std::erase_if(tables.windowRetryAt, [](const auto& entry) {
    const FtgServerState* state = nullptr;
    std::string callsign;
    return RouteOfKey(entry.first, state, callsign) == nullptr;
  });
}

// The callsigns to ask the host for, when few flights have a route: every
// routed flight of this controller (each once). `many` is set instead when
// there are more than kFtgAskEachUpTo. Caller holds stateMutex.
std::vector<std::string> RoutedCallsigns(bool& many) {
  std::size_t routed = 0;
  for (const auto& [icao, state] : ftgStateByAirport) routed += state.routes.size();
  many = routed > kFtgAskEachUpTo;
  std::vector<std::string> callsigns;
  if (many) return callsigns;
  for (const auto& [icao, state] : ftgStateByAirport) {
    for (const auto& [callsign, edges] : state.routes) {
      if (edges.empty() || IsControlledByOther(state, callsign, myCallsign)) continue;
      if (std::find(callsigns.begin(), callsigns.end(), callsign) == callsigns.end()) callsigns.push_back(callsign);
    }
  }
  return callsigns;
}

// Where the aircraft are: those of `callsigns` the host finds, or, with
// `all`, every aircraft on the radar. Without stateMutex.
std::unordered_map<std::string, LatLon> RadarPositions(RevaDiridPlugIn::CPlugIn& plugin,
                                                       const std::vector<std::string>& callsigns, bool all) {
  if (all) return FtgRadarPositions(plugin);
  std::unordered_map<std::string, LatLon> positions;
  for (const std::string& callsign : callsigns) {
    const RevaDiridPlugIn::CRadarTarget target = plugin.RadarTargetSelect(callsign.c_str());
    if (!target.IsValid()) continue;
    const RevaDiridPlugIn::CPosition at = target.GetPosition().GetPosition();
    positions.emplace(callsign, LatLon{at.m_Latitude, at.m_Longitude});
  }
  return positions;
}

// The routed flights of this controller that are on the radar, each with
// its route's line. Caller holds stateMutex.
std::vector<WindowFlight> CopyFlights(const std::unordered_map<std::string, LatLon>& positions,
                                      std::vector<std::string>& logLines) {
  std::vector<WindowFlight> flights;
  if (positions.empty()) return flights;
  std::unordered_map<std::string, const TaxiNetwork*> networks;
  const auto add = [&](const std::string& icao, const FtgServerState& state, const std::string& callsign,
                       const std::vector<std::int32_t>& edges, const LatLon& position) {
    if (edges.empty() || IsControlledByOther(state, callsign, myCallsign)) return;
    WindowFlight flight;
    flight.key = icao + "|" + callsign;
    flight.icao = icao;
    flight.callsign = callsign;
    flight.edges = edges;
    flight.position = position;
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
  };
  for (const auto& [icao, state] : ftgStateByAirport) {
    // Whichever is fewer is walked: the airport's routes or the aircraft.
    if (state.routes.size() <= positions.size()) {
      for (const auto& [callsign, edges] : state.routes) {
        const auto at = positions.find(callsign);
        if (at != positions.end()) add(icao, state, callsign, edges, at->second);
      }
    } else {
      for (const auto& [callsign, position] : positions) {
        const auto route = state.routes.find(callsign);
        if (route != state.routes.end()) add(icao, state, callsign, route->second, position);
      }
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
// the state, or another controller runs them) are forgotten; a flight that
// only left the radar keeps them. Caller holds stateMutex.
void ForgetFlightsGone() {
  std::unordered_map<std::string, bool> gone;
  const auto left = [&gone](const auto& entry) {
    const auto known = gone.find(entry.first);
    if (known != gone.end()) return known->second;
    const FtgServerState* state = nullptr;
    std::string callsign;
    const std::vector<std::int32_t>* route = RouteOfKey(entry.first, state, callsign);
    const bool out = !route || route->empty() || IsControlledByOther(*state, callsign, myCallsign);
    gone.emplace(entry.first, out);
    return out;
  };
  std::erase_if(ftgWindowTables.windowSent, left);
  std::erase_if(ftgWindowTables.windowSentBar, left);
  std::erase_if(ftgWindowTables.windowLastAlong, left);
  std::erase_if(ftgAtEndSince, left);
  std::erase_if(routeMemory, left);
  for (auto it = ftgWindowOffNetwork.begin(); it != ftgWindowOffNetwork.end();) {
    if (!left(*it)) {
      ++it;
      continue;
    }
    std::string icao;
    std::string callsign;
    if (SplitFlightKey(it->first, icao, callsign)) ClearNoteIfStill(icao, callsign, it->second);
    it = ftgWindowOffNetwork.erase(it);
  }
  std::erase_if(networkMemory, [](const auto& entry) { return taxiNetworks.count(entry.first) == 0; });
  ForgetFtgRouteStartsGone();
}

// Steps five to ten for one flight: where the aircraft is on its route and
// the window it wants. False when the flight is skipped this call.
bool WorkOutWindow(WindowFlight& flight, std::uint64_t barsVersion, const std::vector<StopBar>* bars,
                   const FtgWindowDistances& settings, double now, WindowCandidate& candidate) {
  if (!flight.route) return false;
  RouteMemory& route = *flight.route;
  const RouteProjection projection = ProjectOntoRoute(route.line, flight.position);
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

std::unordered_map<std::string, std::string> ftgWindowOffNetwork;

std::string OffNetworkNote(const std::string& pubRev, const std::vector<std::int32_t>& missing) {
  return "Greens stopped following: taxi network " + pubRev + " lacks route edge" +
         (missing.size() == 1 ? " " : "s ") + JoinIds(missing, 6) + " - re-route";
}

void UpdateFtgWindow(RevaDiridPlugIn::CPlugIn& plugin) {
  const FtgSplitTimer timer(ftgTickSplit.windowNs);
  if (!keepMemory) {
    airportBars.clear();
    routeMemory.clear();
    networkMemory.clear();
  }
  std::vector<std::string> logLines;
  const double now = NowSeconds();
  bool many = false;
  std::vector<std::string> callsigns;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    KeepWindowTables(now);
    callsigns = RoutedCallsigns(many);
  }
  const std::unordered_map<std::string, LatLon> positions = RadarPositions(plugin, callsigns, many);
  std::vector<WindowFlight> flights;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    flights = CopyFlights(positions, logLines);
    ForgetFlightsGone();
  }
  std::unordered_map<std::string, std::pair<std::uint64_t, const std::vector<StopBar>*>> bars;
  for (auto& [icao, held] : airportBars) bars[icao] = {held.version, &held.bars};

  const FtgWindowDistances settings{ftgRollingWindow.load(), static_cast<double>(ftgAhead),
                                   static_cast<double>(ftgBehind)};
  std::vector<WindowCandidate> candidates;
  for (WindowFlight& flight : flights) {
    const auto held = bars.find(flight.icao);
    WindowCandidate candidate;
    if (WorkOutWindow(flight, held == bars.end() ? 0 : held->second.first,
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
  networkMemory.clear();
  ftgWindowOffNetwork.clear();
}

void KeepFtgWindowMemoryForTest(bool keep) { keepMemory = keep; }
