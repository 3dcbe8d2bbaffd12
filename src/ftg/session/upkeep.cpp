#include "ftg/session/upkeep.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ftg/session/ftg_radar.h"
#include "ftg/session/send_ids.h"
#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/log.h"

std::unordered_map<std::string, FtgDraft> ftgDrafts;
std::unordered_map<std::string, FtgStopSaved> ftgStopSavedByKey;
std::unordered_map<std::string, FtgRememberedRoute> ftgRememberedRoutes;
std::unordered_map<std::string, std::int32_t> ftgMissingSince;
std::unordered_map<std::string, double> ftgAtEndSince;
std::unordered_set<std::string> ftgShownRoutes;
FtgTickSplit ftgTickSplit;

namespace {

// Seconds from `then` to `now` on the 32-bit wall clock, across its wrap.
std::int32_t WallClockAge(std::int32_t now, std::int32_t then) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(then));
}

// The airport's FTG state for a flight key, or null. Caller holds stateMutex.
const FtgServerState* StateOfFlight(const std::string& key, std::string& callsign) {
  std::string icao;
  if (!SplitFlightKey(key, icao, callsign)) return nullptr;
  const auto it = ftgStateByAirport.find(icao);
  return it == ftgStateByAirport.end() ? nullptr : &it->second;
}

bool ListsCallsign(const std::vector<std::string>& callsigns, const std::string& callsign) {
  return std::find(callsigns.begin(), callsigns.end(), callsign) != callsigns.end();
}

void EraseOnItsWayNote(const std::string& key) {
  const auto note = ftgNotes.find(key);
  if (note != ftgNotes.end() && note->second.text == kFtgOnItsWayNote) ftgNotes.erase(note);
}

bool IsGoneKey(const std::string& key, std::int32_t now) {
  const auto missing = ftgMissingSince.find(key);
  return missing != ftgMissingSince.end() && WallClockAge(now, missing->second) >= kFtgGoneAfterSeconds;
}

// A draft whose route op is on its way: the delivery report settles it.
bool IsOnItsWay(const FtgDraft& draft) { return draft.sendId != 0 && !draft.sendFailed; }

}  // namespace

bool SplitFlightKey(const std::string& key, std::string& icao, std::string& callsign) {
  const size_t bar = key.find('|');
  if (bar == std::string::npos) return false;
  icao = key.substr(0, bar);
  callsign = key.substr(bar + 1);
  return true;
}

FtgSplitTimer::FtgSplitTimer(std::int64_t& into) : into_(into), start_(SteadyNanoseconds()) {}
FtgSplitTimer::~FtgSplitTimer() { into_ += SteadyNanoseconds() - start_; }

void TrackMissingFtgAircraft(RevaDiridPlugIn::CPlugIn& plugin) {
  const FtgSplitTimer timer(ftgTickSplit.upkeepNs);
  const std::int32_t now = WallClockSeconds();
  // Every key once: the state's routes (one airport's callsigns differ),
  // then the drafts and saved stops it does not route.
  std::vector<std::string> keys;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::size_t routed = 0;
    for (const auto& entry : ftgStateByAirport) routed += entry.second.routes.size();
    keys.reserve(routed + ftgDrafts.size() + ftgStopSavedByKey.size());
    for (const auto& [icao, state] : ftgStateByAirport) {
      for (const auto& route : state.routes) keys.push_back(icao + "|" + route.first);
    }
    std::unordered_set<std::string> extra;
    const auto addLocal = [&](const std::string& key) {
      std::string callsign;
      const FtgServerState* state = StateOfFlight(key, callsign);
      if (state && state->routes.count(callsign)) return;
      if (extra.insert(key).second) keys.push_back(key);
    };
    for (const auto& draft : ftgDrafts) addLocal(draft.first);
    for (const auto& stop : ftgStopSavedByKey) addLocal(stop.first);
  }
  // With many flights the radar is walked once instead of asking for each.
  const bool many = keys.size() > kFtgAskEachUpTo;
  const std::unordered_map<std::string, LatLon> radar =
      many ? FtgRadarPositions(plugin) : std::unordered_map<std::string, LatLon>{};
  std::size_t missing = 0;
  for (const std::string& key : keys) {
    const size_t bar = key.find('|');
    if (bar == std::string::npos) continue;
    const bool onRadar = many ? radar.count(key.substr(bar + 1)) > 0
                              : plugin.RadarTargetSelect(key.c_str() + bar + 1).IsValid();
    const auto since = ftgMissingSince.find(key);
    if (onRadar) {
      if (since == ftgMissingSince.end()) continue;
      WriteLogLine("ftg " + key.substr(bar + 1) + " @ " + key.substr(0, bar) + ": back on the radar after " +
                   std::to_string(WallClockAge(now, since->second)) + " s");
      ftgMissingSince.erase(since);
    } else {
      ++missing;
      if (since != ftgMissingSince.end()) continue;  // the first time it went missing stays
      ftgMissingSince.emplace(key, now);
      WriteLogLine("ftg " + key.substr(bar + 1) + " @ " + key.substr(0, bar) + ": off the radar");
    }
  }
  // Entries beyond those just kept are of keys no longer collected.
  if (ftgMissingSince.size() > missing) {
    const std::unordered_set<std::string_view> listed(keys.begin(), keys.end());
    std::erase_if(ftgMissingSince, [&listed](const auto& entry) { return listed.count(entry.first) == 0; });
  }
}

bool IsFtgAircraftGone(const std::string& icao, const std::string& callsign) {
  return IsGoneKey(icao + "|" + callsign, WallClockSeconds());
}

void PruneFtgDrafts(RevaDiridPlugIn::CPlugIn&) {
  if (ftgDrafts.empty()) return;
  const FtgSplitTimer timer(ftgTickSplit.upkeepNs);
  const std::int32_t now = WallClockSeconds();
  std::lock_guard<std::mutex> lock(stateMutex);
  for (auto it = ftgDrafts.begin(); it != ftgDrafts.end();) {
    std::string callsign;
    FtgDraft& draft = it->second;
    const FtgServerState* state = StateOfFlight(it->first, callsign);
    if (state && ListsCallsign(state->active, callsign) && !draft.accepted) {
      draft.accepted = true;
      // A draft parked while the pilot had not accepted waits for the controller's confirm.
      if (draft.sendId == 0)
        WriteLogLine("ftg draft " + callsign + " @ " + it->first.substr(0, it->first.find('|')) +
                     ": the pilot accepted - confirm sends it");
    }
    const bool drop = it->first.find('|') == std::string::npos ||
                      (!IsOnItsWay(draft) && (IsGoneKey(it->first, now) ||
                                              WallClockAge(now, draft.createdAt) > kFtgDraftMaxAgeSeconds));
    it = drop ? ftgDrafts.erase(it) : std::next(it);
  }
}

void ForgetLeftFtgFlights() {
  if (ftgRememberedRoutes.empty() && ftgNotes.empty() && ftgAtEndSince.empty()) return;
  const FtgSplitTimer timer(ftgTickSplit.upkeepNs);
  std::unordered_set<std::string> active;
  std::unordered_set<std::string> listed;  // keys of flights the service holds a session or request for
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    active.insert(activeAirports.begin(), activeAirports.end());
    for (const auto& [icao, state] : ftgStateByAirport) {
      for (const auto* callsigns : {&state.active, &state.requests}) {
        for (const std::string& callsign : *callsigns) listed.insert(icao + "|" + callsign);
      }
    }
  }
  const std::int32_t now = WallClockSeconds();
  // A pilot who drops off the radar often reconnects: while the service
  // still lists his flight, what this scope keeps of it stays. Drafts and
  // saved stops have rules of their own (PruneFtgDrafts, PruneSavedFtgStops).
  const auto left = [&active, &listed, now](const std::string& key) {
    const size_t bar = key.find('|');
    if (bar == std::string::npos) return true;
    if (listed.count(key)) return false;
    return active.count(key.substr(0, bar)) == 0 || IsGoneKey(key, now);
  };
  const auto leftEntry = [&left](const auto& entry) { return left(entry.first); };
  std::erase_if(ftgRememberedRoutes, leftEntry);
  std::erase_if(ftgNotes, leftEntry);
  std::erase_if(ftgAtEndSince, leftEntry);
}

bool IsDraftUnsent(const FtgDraft& draft, std::int32_t wallClock) {
  if (draft.sendId == 0 || draft.sendFailed) return true;
  const auto age = static_cast<std::int32_t>(static_cast<std::uint32_t>(wallClock) -
                                             static_cast<std::uint32_t>(draft.createdAt));
  return !draft.onItsWay && age >= 30;
}

bool IsFtgDraftUnsent(const std::string& key) {
  const auto draft = ftgDrafts.find(key);
  if (draft == ftgDrafts.end()) return false;
  return IsDraftUnsent(draft->second, WallClockSeconds());
}

bool IsFtgFlightActive(const std::string& icao, const std::string& callsign) {
  std::lock_guard<std::mutex> lock(stateMutex);
  const auto state = ftgStateByAirport.find(icao);
  return state != ftgStateByAirport.end() && ListsCallsign(state->second.active, callsign);
}

bool AnyFtgAircraftAtEnd() {
  if (ftgAtEndSince.empty()) return false;
  const double now = NowSeconds();
  return std::any_of(ftgAtEndSince.begin(), ftgAtEndSince.end(), [now](const auto& entry) {
    return entry.second > 0.0 && now - entry.second >= kFtgAtEndShownAfterSeconds;
  });
}

void ClearFtgAtEnd(const std::string& icao, const std::string& callsign) { ftgAtEndSince.erase(icao + "|" + callsign); }

void PruneSavedFtgStops() {
  if (ftgStopSavedByKey.empty()) return;
  const FtgSplitTimer timer(ftgTickSplit.upkeepNs);
  std::lock_guard<std::mutex> lock(stateMutex);
  for (auto it = ftgStopSavedByKey.begin(); it != ftgStopSavedByKey.end();) {
    std::string callsign;
    const FtgServerState* state = StateOfFlight(it->first, callsign);
    if (state && ListsCallsign(state->active, callsign)) {
      ++it;
      continue;
    }
    ftgWindowTables.Erase(it->first);
    it = ftgStopSavedByKey.erase(it);
  }
}

FtgHandOver TakeFtgHandOver() {
  const FtgSplitTimer timer(ftgTickSplit.handOverNs);
  FtgHandOver taken;
  taken.notes.swap(ftgRouteNotesIn);
  taken.accepted.swap(ftgRoutesAccepted);
  taken.failed.swap(ftgRoutesFailed);
  for (auto& [key, draft] : ftgDrafts) {
    if (HasFtgSendId(draft.sendId)) draft.onItsWay = true;
  }
  for (const auto* results : {&taken.accepted, &taken.failed}) {
    for (const auto& [key, id] : *results) {
      ftgSendIds.withdrawn.erase(id);
      ftgSendIds.sent.erase(id);
    }
  }
  return taken;
}

void ApplyFtgRouteResults(const FtgHandOver& handOver) {
  if (handOver.accepted.empty() && handOver.failed.empty()) return;
  const FtgSplitTimer timer(ftgTickSplit.handOverNs);
  for (const auto& [key, id] : handOver.accepted) {
    EraseOnItsWayNote(key);
    if (id != 0) {
      const auto draft = ftgDrafts.find(key);
      if (draft != ftgDrafts.end() && draft->second.sendId == id) ftgDrafts.erase(draft);
    }
    // A stop saved before this route went out is older than what the service holds now.
    const auto stop = ftgStopSavedByKey.find(key);
    if (stop != ftgStopSavedByKey.end() && stop->second.seq < id) ftgStopSavedByKey.erase(stop);
  }
  for (const auto& [key, id] : handOver.failed) {
    EraseOnItsWayNote(key);
    const auto draft = ftgDrafts.find(key);
    if (draft != ftgDrafts.end() && draft->second.sendId == id) draft->second.sendFailed = true;
    if (id == 0) continue;
    const auto stop = ftgStopSavedByKey.find(key);
    if (stop == ftgStopSavedByKey.end()) continue;
    FtgStopSaved& saved = stop->second;
    if (saved.reserved == id) saved.reserved = 0;
    if (saved.sendId != id) continue;
    if (!saved.serverRoute) {
      ftgStopSavedByKey.erase(stop);
    } else {
      const std::uint64_t seq = saved.seq;
      const std::shared_ptr<FtgStopSaved> backup = saved.serverRoute;
      saved = *backup;
      saved.seq = seq;
    }
  }
}

void ApplyFtgRouteNotes(const FtgHandOver& handOver) {
  for (const auto& [key, text] : handOver.notes) {
    std::string icao;
    std::string callsign;
    if (SplitFlightKey(key, icao, callsign)) SetFtgNote(icao, callsign, text, 0);
  }
}
