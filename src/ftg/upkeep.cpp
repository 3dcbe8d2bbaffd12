/*
 * Keeps the scope's tables of drafts, saved stops, pending entries and notes in step with the
 * service. TakeFtgHandOver empties the incoming results into one record, which
 * ApplyFtgRouteResults and ApplyFtgRouteNotes then work into the tables. The two prune functions
 * for stops and pending entries compare their keys with the service's state under stateMutex.
 */
#include "ftg/upkeep.h"

#include <algorithm>
#include <mutex>

#include "service/table_operations.h"
#include "state/shared_state.h"
#include "util/log.h"

std::unordered_map<std::string, FtgDraft> ftgDrafts;
std::unordered_map<std::string, FtgStopSaved> ftgStopSavedByKey;
std::unordered_map<std::string, double> ftgPending;
std::unordered_map<std::string, FtgNote> ftgNotes;

namespace {

// ICAO and callsign of a flight key, split at the first "|"; false without one.
bool SplitFlightKey(const std::string& key, std::string& icao, std::string& callsign) {
  const size_t bar = key.find('|');
  if (bar == std::string::npos) return false;
  icao = key.substr(0, bar);
  callsign = key.substr(bar + 1);
  return true;
}

// The airport's FTG state for a flight key, or null. Caller holds stateMutex.
const FtgServerState* StateOfFlight(const std::string& key, std::string& callsign) {
  std::string icao;
  if (!SplitFlightKey(key, icao, callsign)) return nullptr;
  const auto it = ftgStateByAirport.find(icao);
  // The pointer leads into ftgStateByAirport, so it must not be used after stateMutex is released.
  return it == ftgStateByAirport.end() ? nullptr : &it->second;
}

// Only the on-its-way text is removed; a different note under the same key stays.
void EraseOnItsWayNote(const std::string& key) {
  const auto note = ftgNotes.find(key);
  if (note != ftgNotes.end() && note->second.text == kFtgOnItsWayNote) ftgNotes.erase(note);
}

}  // namespace

// The document needs the route builder and the FTG settings, which come with
// follow-the-greens; until then the service is sent no FTG state.
void PublishFtgState(RevaDiridPlugIn::CPlugIn&) {}

// Moves the rolling windows once follow-the-greens sends routes.
void UpdateFtgWindow(RevaDiridPlugIn::CPlugIn&) {}

// Tracks aircraft of FTG flights that left the radar.
void TrackMissingFtgAircraft(RevaDiridPlugIn::CPlugIn&) {}

// Prunes stale drafts.
void PruneFtgDrafts(RevaDiridPlugIn::CPlugIn&) {}

// Rebuilds the FTG tag labels.
void UpdateFtgStatusLabels(RevaDiridPlugIn::CPlugIn&) {}

// An entry holds a NowSeconds time and is overdue strictly after 3 s: 3.0 is not, 3.1 is.
bool HasOverdueFtgPending() {
  const double now = NowSeconds();
  return std::any_of(ftgPending.begin(), ftgPending.end(),
                     [now](const auto& entry) { return now - entry.second > 3.0; });
}

void SetFtgNote(const std::string& icao, const std::string& callsign, const std::string& text,
                std::int32_t kind) {
  const std::string key = icao + "|" + callsign;
  if (text.empty()) {
    ftgNotes.erase(key);
  } else {
    ftgNotes[key] = {text, kind};
  }
}

// A saved stop lives only while its flight is active at its airport. A key without "|" or with an
// unknown airport finds no state and is dropped too.
void PruneSavedFtgStops() {
  if (ftgStopSavedByKey.empty()) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  for (auto it = ftgStopSavedByKey.begin(); it != ftgStopSavedByKey.end();) {
    std::string callsign;
    const FtgServerState* state = StateOfFlight(it->first, callsign);
    if (state && std::find(state->active.begin(), state->active.end(), callsign) != state->active.end()) {
      ++it;
      continue;
    }
    // The window tables go first, since the key is read from the entry about to be erased.
    ftgWindowTables.Erase(it->first);
    it = ftgStopSavedByKey.erase(it);
  }
}

// An entry stays only while the service lists a route for the callsign.
void PruneFtgPending() {
  if (ftgPending.empty()) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  for (auto it = ftgPending.begin(); it != ftgPending.end();) {
    std::string callsign;
    const FtgServerState* state = StateOfFlight(it->first, callsign);
    if (state && state->routes.count(callsign)) {
      ++it;
    } else {
      it = ftgPending.erase(it);
    }
  }
}

FtgHandOver TakeFtgHandOver() {
  FtgHandOver taken;
  // Swapping with fresh containers empties the incoming tables, so each result is handed over
  // once.
  taken.notes.swap(ftgRouteNotesIn);
  taken.accepted.swap(ftgRoutesAccepted);
  taken.failed.swap(ftgRoutesFailed);
  // Drafts are marked before the loop below removes answered ids from `sent`; the other way round,
  // a draft sent and answered between two calls would miss its mark.
  for (auto& [key, draft] : ftgDrafts) {
    if (ContainsSendId(ftgSendIds.sent, draft.sendId)) draft.onItsWay = true;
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
  for (const auto& [key, id] : handOver.accepted) {
    EraseOnItsWayNote(key);
    // Id 0 must not clear a draft whose sendId is 0. The match on sendId also spares a draft that
    // has since been given another id.
    if (id != 0) {
      const auto draft = ftgDrafts.find(key);
      if (draft != ftgDrafts.end() && draft->second.sendId == id) ftgDrafts.erase(draft);
    }
    // A stop saved before this route went out is older than what the service holds now.
    const auto stop = ftgStopSavedByKey.find(key);
    // seq and send ids are compared as one sequence: an accepted id 7 removes a stop with seq 5
    // but leaves one with seq 9.
    if (stop != ftgStopSavedByKey.end() && stop->second.seq < id) ftgStopSavedByKey.erase(stop);
  }
  for (const auto& [key, id] : handOver.failed) {
    EraseOnItsWayNote(key);
    const auto draft = ftgDrafts.find(key);
    // Unlike after an acceptance, the draft is kept and only marked.
    if (draft != ftgDrafts.end() && draft->second.sendId == id) draft->second.sendFailed = true;
    if (id == 0) continue;
    const auto stop = ftgStopSavedByKey.find(key);
    if (stop == ftgStopSavedByKey.end()) continue;
    FtgStopSaved& saved = stop->second;
    if (saved.reserved == id) saved.reserved = 0;
    // A failure undoes the stop only if it belongs to that very send; a reservation under the id
    // is released either way.
    if (saved.sendId != id) continue;
    // With no earlier route kept there is nothing to go back to, so the whole entry goes.
    if (!saved.serverRoute) {
      ftgStopSavedByKey.erase(stop);
    } else {
      const std::uint64_t seq = saved.seq;
      // The pointer is copied first because the assignment overwrites saved.serverRoute, which
      // could otherwise free the backup while it is being read. seq is put back so that the entry
      // keeps its place against accepted ids.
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
    // An empty text removes the flight's note through SetFtgNote, and a key without "|" is
    // skipped.
    if (SplitFlightKey(key, icao, callsign)) SetFtgNote(icao, callsign, text, 0);
  }
}
