// Follow-the-greens upkeep run by the host timer, and the FTG tables it
// reads: saved stops, pending actions, drafts, notes, the service worker's
// route hand-over and the rolling-window tables. Flight keys are
// ICAO "|" callsign.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ftg/ftg_records.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "state/ftg_outbox.h"

// --- tables ---------------------------------------------------------------

// The worker's hand-over tables, the send ids and the rolling-window tables
// are shared with the service worker: state/ftg_outbox.h.
extern std::unordered_map<std::string, FtgDraft> ftgDrafts;  // host thread
extern std::unordered_map<std::string, FtgStopSaved> ftgStopSavedByKey;  // host thread
extern std::unordered_map<std::string, double> ftgPending;  // host thread; key -> NowSeconds of the action
extern std::unordered_map<std::string, FtgNote> ftgNotes;   // host thread

// What the worker handed over since the last timer call.
struct FtgHandOver {
  std::map<std::string, std::string> notes;
  std::vector<FtgRouteResult> accepted;
  std::vector<FtgRouteResult> failed;
};

inline constexpr const char* kFtgOnItsWayNote = "Already on its way - STOP or CLEAR it once it lands";

// --- host timer upkeep ----------------------------------------------------
// Host thread. None of these is called with stateMutex held; those that read
// shared tables take it themselves.

// Builds the scope's FTG state document into ftgStateJson, at most every 4 s.
void PublishFtgState(RevaDiridPlugIn::CPlugIn& plugin);

// Moves each controlled flight's rolling window of greens along its route.
void UpdateFtgWindow(RevaDiridPlugIn::CPlugIn& plugin);

// Notes when FTG aircraft left the radar.
void TrackMissingFtgAircraft(RevaDiridPlugIn::CPlugIn& plugin);

// Drops drafts of gone aircraft and old ones.
void PruneFtgDrafts(RevaDiridPlugIn::CPlugIn& plugin);

// Rebuilds the FTG tag labels.
void UpdateFtgStatusLabels(RevaDiridPlugIn::CPlugIn& plugin);

// True when a local FTG action has waited more than 3 s for the service.
// Host thread; no lock.
bool HasOverdueFtgPending();

// Sets the note of a flight; an empty text erases it. Host thread.
void SetFtgNote(const std::string& icao, const std::string& callsign, const std::string& text,
                std::int32_t kind);

// Drops saved stops of flights the service no longer lists as active, with
// their rolling-window entries. Takes stateMutex; the caller must not hold it.
void PruneSavedFtgStops();

// Drops pending actions of flights for which the service holds no route.
// Takes stateMutex; the caller must not hold it.
void PruneFtgPending();

// Takes the worker's route notes and results, marks the drafts whose op the
// worker took as on their way and retires the reported send ids. Caller holds
// stateMutex.
FtgHandOver TakeFtgHandOver();

// Applies the reported route results to drafts, notes and saved stops.
// Host thread; no lock.
void ApplyFtgRouteResults(const FtgHandOver& handOver);

// Posts the worker's route notes to their flights. Host thread; no lock.
void ApplyFtgRouteNotes(const FtgHandOver& handOver);
