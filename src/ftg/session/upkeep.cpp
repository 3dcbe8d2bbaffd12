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

// Erases the flight's missing time when its aircraft is on the radar, and
// notes the first time it is not; logs both changes.
void NoteRadarPresence(const std::string& key, bool onRadar, std::int32_t now) {
  const size_t bar = key.find('|');
  const auto since = ftgMissingSince.find(key);
  if (onRadar) {
    if (since == ftgMissingSince.end()) return;
    WriteLogLine("ftg " + key.substr(bar + 1) + " @ " + key.substr(0, bar) + ": back on the radar after " +
                 std::to_string(WallClockAge(now, since->second)) + " s");
    ftgMissingSince.erase(since);
  } else if (since == ftgMissingSince.end()) {  // the first time it went missing stays
    ftgMissingSince.emplace(key, now);
    WriteLogLine("ftg " + key.substr(bar + 1) + " @ " + key.substr(0, bar) + ": off the radar");
  }
}

// The flights the missing-aircraft upkeep watches, as its last call
// collected them, and which of them were on the radar then. With thousands
// of sessions listed the same flights come back call after call: they are
// compared in place rather than keyed anew, and the radar, walked once,
// finds its flights through an index of their callsigns.
struct WatchedFlights {
  std::vector<std::string> keys;  // in the order collected
  std::vector<bool> onRadar;      // by position in keys
  std::size_t missing = 0;        // ftgMissingSince's size as the last call left it
  std::unordered_multimap<std::string, std::size_t> byCallsign;  // positions in keys

  // Lays the flights to watch into `keys`, each key once: the state's routes
  // (one airport's callsigns differ), then the drafts and saved stops it does
  // not route; a key without "|" names no flight. True when `keys` held
  // exactly these already, in this order. Takes stateMutex.
  bool Collect() {
    std::size_t count = 0;
    bool same = true;
    const auto put = [&](std::string_view icao, std::string_view callsign) {
      const std::size_t length = icao.size() + 1 + callsign.size();
      if (count < keys.size()) {
        const std::string_view held = keys[count];
        if (held.size() == length && held.starts_with(icao) && held[icao.size()] == '|' && held.ends_with(callsign)) {
          ++count;
          return;
        }
      } else {
        keys.emplace_back();
      }
      same = false;
      keys[count++].assign(icao).append(1, '|').append(callsign);
    };
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const auto& [icao, state] : ftgStateByAirport) {
      for (const auto& route : state.routes) put(icao, route.first);
    }
    std::unordered_set<std::string> local;
    const auto addLocal = [&](const std::string& key) {
      std::string callsign;
      const FtgServerState* state = StateOfFlight(key, callsign);
      if (key.find('|') == std::string::npos || (state && state->routes.count(callsign))) return;
      if (local.insert(key).second) put(std::string_view(key).substr(0, key.find('|')), callsign);
    };
    for (const auto& draft : ftgDrafts) addLocal(draft.first);
    for (const auto& stop : ftgStopSavedByKey) addLocal(stop.first);
    same = same && count == keys.size();
    keys.resize(count);
    if (!same) IndexCallsigns();
    return same;
  }

  void IndexCallsigns() {
    byCallsign.clear();
    for (std::size_t i = 0; i < keys.size(); ++i) byCallsign.emplace(keys[i].substr(keys[i].find('|') + 1), i);
  }

  // Which flights are on the radar: the host is asked for each, or with
  // many flights, the radar walked once.
  std::vector<bool> FindOnRadar(RevaDiridPlugIn::CPlugIn& plugin) const {
    std::vector<bool> found(keys.size(), false);
    if (keys.size() <= kFtgAskEachUpTo) {
      for (std::size_t i = 0; i < keys.size(); ++i)
        found[i] = plugin.RadarTargetSelect(keys[i].c_str() + keys[i].find('|') + 1).IsValid();
      return found;
    }
    for (const auto& target : FtgRadarPositions(plugin)) {
      const auto [first, last] = byCallsign.equal_range(target.first);
      for (auto it = first; it != last; ++it) found[it->second] = true;
    }
    return found;
  }
};
WatchedFlights watchedFlights;  // host thread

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
  WatchedFlights& watched = watchedFlights;
  // The same flights as at the last call, and the table as that call left
  // it: only the aircraft that left or came back change it.
  const bool sameFlights = watched.Collect() && ftgMissingSince.size() == watched.missing;
  std::vector<bool> onRadar = watched.FindOnRadar(plugin);
  for (std::size_t i = 0; i < watched.keys.size(); ++i) {
    if (sameFlights && onRadar[i] == watched.onRadar[i]) continue;
    NoteRadarPresence(watched.keys[i], onRadar[i], now);
  }
  // Entries beyond those of the flights off the radar are of keys no longer
  // collected.
  const auto off = static_cast<std::size_t>(std::count(onRadar.begin(), onRadar.end(), false));
  if (ftgMissingSince.size() > off) {
    const std::unordered_set<std::string_view> listed(watched.keys.begin(), watched.keys.end());
    std::erase_if(ftgMissingSince, [&listed](const auto& entry) { return listed.count(entry.first) == 0; });
  }
  watched.onRadar = std::move(onRadar);
  watched.missing = ftgMissingSince.size();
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
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    active.insert(activeAirports.begin(), activeAirports.end());
  }
  const std::int32_t now = WallClockSeconds();
  // What goes: a key that names no flight, and a flight whose airport is no
  // longer active or whose aircraft is gone.
  std::unordered_set<std::string> leaving;
  const auto consider = [&](const auto& table) {
    for (const auto& entry : table) {
      const std::string& key = entry.first;
      const size_t bar = key.find('|');
      if (bar == std::string::npos || active.count(key.substr(0, bar)) == 0 || IsGoneKey(key, now)) leaving.insert(key);
    }
  };
  consider(ftgRememberedRoutes);
  consider(ftgNotes);
  consider(ftgAtEndSince);
  if (leaving.empty()) return;
  // A pilot who drops off the radar often reconnects: while the service
  // still lists his flight, what this scope keeps of it stays. Only the few
  // leaving flights are looked up, not every session. Drafts and saved stops
  // have rules of their own (PruneFtgDrafts, PruneSavedFtgStops).
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::erase_if(leaving, [](const std::string& key) {
      std::string callsign;
      const FtgServerState* state = StateOfFlight(key, callsign);
      return state && (ListsCallsign(state->active, callsign) || ListsCallsign(state->requests, callsign));
    });
  }
  const auto leftEntry = [&leaving](const auto& entry) { return leaving.count(entry.first) > 0; };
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
