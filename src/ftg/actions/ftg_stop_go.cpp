#include "ftg/actions/ftg_stop_go.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/builder/route_builder_state.h"
#include "ftg/session/light_status_check.h"
#include "ftg/session/saved_stops.h"
#include "ftg/session/send_ids.h"
#include "ftg/session/upkeep.h"
#include "scope/ftg_overlay.h"
#include "state/ftg_state_apply.h"
#include "state/ftg_words.h"
#include "state/keys.h"
#include "state/map_status.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

bool SessionListed(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The controller of the flight's session when it is someone else, else "".
// Caller holds stateMutex.
std::string OtherController(const FtgServerState* state, const std::string& callsign) {
  if (!state) return "";
  const auto session = state->sessions.find(callsign);
  if (session == state->sessions.end() || session->second.by.empty() || session->second.by == myCallsign) return "";
  return session->second.by;
}

FtgServerState* StateOf(const std::string& icao) {
  const auto state = ftgStateByAirport.find(icao);
  return state == ftgStateByAirport.end() ? nullptr : &state->second;
}

// The published network revision of the airport, "" without one. Caller
// holds stateMutex.
std::string NetworkRevision(const std::string& icao) {
  const auto network = taxiNetworks.find(icao);
  return network == taxiNetworks.end() ? std::string() : network->second.pubRev;
}

// The runway-data revision the flight's route was built under, else the
// airport's. Caller holds stateMutex.
std::uint64_t FlightRunwayRevision(const std::string& icao, const std::string& callsign) {
  const auto sent = ftgRouteRunwayRevisions.find(icao + "|" + callsign);
  if (sent != ftgRouteRunwayRevisions.end()) return sent->second;
  return GetRunwayDataRevision(runwayDataRevisions, icao);
}

// The route the service holds for the flight, as a stop would keep it.
// Caller holds stateMutex.
std::shared_ptr<FtgStopSaved> ServiceRoute(const FtgServerState& state, const std::string& icao,
                                           const std::string& callsign) {
  auto stop = std::make_shared<FtgStopSaved>();
  stop->netRev = NetworkRevision(icao);
  stop->edges = state.routes.at(callsign);
  const auto end = state.ends.find(callsign);
  stop->endM = end == state.ends.end() ? -1.0 : end->second;
  stop->runwayRevision = FlightRunwayRevision(icao, callsign);
  return stop;
}

// Queues the stop of the flight's greens on `queue` (ftgOutbox, or
// ftgUrgentOutbox for an emergency stop) and forgets its rolling window; the
// flight shows stopped until a state read after the service took the stop
// decides. Caller holds stateMutex.
void QueueStop(const std::string& icao, const std::string& callsign, std::deque<FtgOp>& queue = ftgOutbox) {
  FtgOp op;
  op.kind = "route";
  op.icao = icao;
  op.callsign = callsign;
  op.flag = true;
  QueueFtgOp(std::move(op), queue);
  ftgWindowTables.Erase(icao + "|" + callsign);
}

// Keeps the route the service holds for GO: the flight's sent draft when it
// has one (the service's route as its backup), else the service's route.
// Caller holds stateMutex.
void KeepServiceRoute(const FtgServerState& state, const std::string& icao, const std::string& callsign) {
  const std::string key = icao + "|" + callsign;
  std::shared_ptr<FtgStopSaved> stop = ServiceRoute(state, icao, callsign);
  if (SaveFtgStop(key, stop)) return;
  stop->seq = NextFtgSequence();
  ftgStopSavedByKey[key] = *stop;
}

}  // namespace

bool StopFtgRoute(const std::string& icao, const std::string& callsign) {
  const std::string key = icao + "|" + callsign;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    FtgServerState* state = StateOf(icao);
    if (const std::string by = OtherController(state, callsign); !by.empty()) {
      AddFtgNotice("FTG: " + callsign + " is controlled by " + by + " - only its controller can STOP it");
      return false;
    }
    if (state) {
      const auto route = state->routes.find(callsign);
      if (route != state->routes.end() && !route->second.empty()) {
        KeepServiceRoute(*state, icao, callsign);
      } else if (!SaveFtgStop(key, LoadFtgStop(key))) {
        if (const auto saved = ftgStopSavedByKey.find(key); saved != ftgStopSavedByKey.end())
          saved->second.seq = NextFtgSequence();
      }
    }
    QueueStop(icao, callsign);
    ++changeCounter;
  }
  WriteLogLine("ftg stop " + callsign + " @ " + icao);
  return true;
}

FtgResume ResumeFtgRoute(ScopeScreen& screen, const std::string& icao, const std::string& callsign) {
  const std::string key = icao + "|" + callsign;
  const auto saved = ftgStopSavedByKey.find(key);
  if (saved == ftgStopSavedByKey.end()) return FtgResume::kNothingSaved;
  bool fresh = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    fresh = HasFreshLightStatus(lightStatusStamps, icao, NowSeconds());
  }
  if (!fresh) {
    OpenFtgAircraftMenu(screen, icao, callsign);
    CheckLightStatusFresh(icao, callsign);
    return FtgResume::kWaitForLights;
  }
  FtgStopSaved& stop = saved->second;
  bool runwayDataChanged = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    FtgServerState* state = StateOf(icao);
    if (!state || !SessionListed(state->active, callsign)) {
      ftgStopSavedByKey.erase(saved);
      AddFtgNotice("FTG: " + callsign + "'s session ended - nothing to resume");
      return FtgResume::kRefused;
    }
    if (state->routes.count(callsign)) {
      ftgStopSavedByKey.erase(saved);
      return FtgResume::kAlreadyRunning;
    }
    if (const std::string by = OtherController(state, callsign); !by.empty()) {
      AddFtgNotice("FTG: " + callsign + " is controlled by " + by + " - adopt/handoff first");
      return FtgResume::kRefused;
    }
    const auto network = taxiNetworks.find(icao);
    if (network == taxiNetworks.end() || network->second.pubRev != stop.netRev) {
      ftgStopSavedByKey.erase(saved);
      AddFtgNotice("FTG: the taxi network was republished - re-route " + callsign + " manually");
      return FtgResume::kRefused;
    }
    runwayDataChanged =
        stop.runwayRevision == 0 || !RunwayDataMatches(runwayDataRevisions, icao, stop.runwayRevision);
    if (!runwayDataChanged) {
      const std::uint64_t id = NextFtgSequence();
      stop.reserved = id;
      FtgOp op;
      op.kind = "route";
      op.icao = icao;
      op.callsign = callsign;
      op.edges = stop.edges;
      op.rev = stop.netRev;
      op.end = stop.endM;
      op.runwayRev = stop.runwayRevision;
      op.sendId = id;
      op.resume = true;
      QueueFtgOp(std::move(op));
      ftgWindowTables.Erase(key);
    }
  }
  // Opened with the lock released: the menu asks the host where the
  // aircraft is.
  if (runwayDataChanged) {
    OpenFtgAircraftMenu(screen, icao, callsign);
    PostFtgNote(icao, callsign, "Runway data unavailable or changed - clear the stopped route and draw a new one");
    return FtgResume::kRefused;
  }
  ftgShownRoutes.insert(callsign);
  WriteLogLine("ftg go " + callsign + " @ " + icao + ": " + std::to_string(stop.edges.size()) + " edges");
  return FtgResume::kResumed;
}

bool EndFtgSession(const std::string& icao, const std::string& callsign) {
  const std::string key = icao + "|" + callsign;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (const std::string by = OtherController(StateOf(icao), callsign); !by.empty()) {
      AddFtgNotice("FTG: " + callsign + " is controlled by " + by + " - only its controller can END it");
      return false;
    }
    // Shown ended from now on, not stopped by a stop taken before.
    FtgOp op;
    op.kind = "cancel";
    op.icao = icao;
    op.callsign = callsign;
    QueueFtgOp(std::move(op));
  }
  ftgRememberedRoutes.erase(key);
  ftgStopSavedByKey.erase(key);
  ftgShownRoutes.erase(callsign);
  if (ftgPreviewCallsign == callsign) {
    ftgPreviewCallsign.clear();
    ftgPreviewIcao.clear();
    ftgPreviewShown = false;
    ftgRouteBuildMode = false;
    ftgStepMode = false;
    ftgStepNodes.clear();
    ftgEndMarkRestore = false;
    ClearPreviewRoute();
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgGreensEnd = FtgGreensEnd{};
  }
  WriteLogLine("ftg end " + callsign + " @ " + icao);
  return true;
}

int EmergencyStopFtg() {
  int count = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto mine = [](const std::unordered_map<std::string, bool>& claims, const std::string& icao) {
      return std::any_of(claims.begin(), claims.end(), [&](const auto& claim) {
        return claim.second && claim.first.size() > icao.size() && claim.first.compare(0, icao.size(), icao) == 0 &&
               claim.first[icao.size()] == kKeySeparator;
      });
    };
    // The airports with FTG state, and those where a word of the
    // controller's may have a route running though no state shows it yet.
    std::set<std::string> airports;
    for (const auto& [icao, state] : ftgStateByAirport) airports.insert(icao);
    for (const auto& [key, word] : ftgWords) airports.insert(key.substr(0, key.find('|')));
    for (const FtgWordInDoubt& word : ftgWordsInDoubt) airports.insert(word.key.substr(0, word.key.find('|')));
    const double now = NowSeconds();
    for (const std::string& icao : airports) {
      if (!mine(barClaims, icao) && !mine(thlClaims, icao)) continue;
      FtgServerState* state = StateOf(icao);
      // In doubt, stop: every route the service shows, ...
      std::set<std::string> stopping;
      if (state) {
        for (const auto& [callsign, edges] : state->routes) {
          KeepServiceRoute(*state, icao, callsign);
          stopping.insert(callsign);
        }
        // ... every active flight without a lit route whose sent draft, or
        // whose stop's resume, is on its way, ...
        const std::string prefix = icao + "|";
        for (const auto& [key, draft] : ftgDrafts) {
          if (key.compare(0, prefix.size(), prefix) != 0) continue;
          const std::string callsign = key.substr(prefix.size());
          if (state->routes.count(callsign) || !SessionListed(state->active, callsign)) continue;
          if (SaveFtgStop(key, LoadFtgStop(key))) stopping.insert(callsign);
        }
        for (auto& [key, stop] : ftgStopSavedByKey) {
          if (key.compare(0, prefix.size(), prefix) != 0) continue;
          const std::string callsign = key.substr(prefix.size());
          if (state->routes.count(callsign) || !SessionListed(state->active, callsign) ||
              stopping.count(callsign) || stop.reserved == 0)
            continue;
          stop.seq = NextFtgSequence();
          stopping.insert(callsign);
        }
      }
      // ... and every flight the controller's own words leave in doubt: one
      // shown stopped by a stop of this scope may have been resumed
      // elsewhere since, and a GO, route, clear or end without a known
      // outcome may have left its route running.
      for (const std::string& callsign : FtgFlightsInDoubt(icao, now)) stopping.insert(callsign);
      // Ahead of everything queued: the stop lane sends them at once.
      for (const std::string& callsign : stopping) QueueStop(icao, callsign, ftgUrgentOutbox);
      count += static_cast<int>(stopping.size());
      if (state) {
        state->routes.clear();
        state->greens.clear();
        state->ends.clear();
      }
    }
    if (count == 0) {
      AddFtgNotice("FTG: EMERGENCY STOP - no routes to stop");
    } else {
      AddFtgNotice("FTG: EMERGENCY STOP - stopping " + std::to_string(count) + (count == 1 ? " flight" : " flights"));
    }
    ++changeCounter;
  }
  WakeFtgStopLane();
  WriteLogLine("ftg emergency stop: " + std::to_string(count) + " routes");
  return count;
}
