// Follow-the-greens session upkeep run by the host timer, and the per-flight
// tables of the host thread it keeps: drafts, saved stops, remembered
// routes, when an aircraft went missing from the radar and when
// it reached the end of its route. Also the hand-over of the service
// worker's route results. Flight keys are ICAO "|" callsign.
//
// The tick's other FTG calls live with their concepts: the rolling window
// (rolling_window.h), the state document (status/state_publishing.h) and
// the tag labels (status/tag_labels.h).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ftg/session/ftg_notes.h"
#include "ftg/session/ftg_records.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "state/ftg_outbox.h"

// --- tables ---------------------------------------------------------------
// Host thread, no lock. The worker's hand-over tables, the send ids and the
// rolling-window tables are shared with the service worker:
// state/ftg_outbox.h.

extern std::unordered_map<std::string, FtgDraft> ftgDrafts;
extern std::unordered_map<std::string, FtgStopSaved> ftgStopSavedByKey;
extern std::unordered_map<std::string, FtgRememberedRoute> ftgRememberedRoutes;
// Key -> WallClockSeconds when its aircraft was first found missing from radar.
extern std::unordered_map<std::string, std::int32_t> ftgMissingSince;
// Key -> NowSeconds when its aircraft came into the end zone of its route;
// a value <= 0 counts as none.
extern std::unordered_map<std::string, double> ftgAtEndSince;
extern std::unordered_set<std::string> ftgShownRoutes;  // callsigns whose routes the scope shows

inline constexpr std::int32_t kFtgGoneAfterSeconds = 30;
inline constexpr std::int32_t kFtgDraftMaxAgeSeconds = 1800;
inline constexpr double kFtgAtEndShownAfterSeconds = 3.0;

// The flight key's airport and callsign, split at the first "|"; false for a
// key without one.
bool SplitFlightKey(const std::string& key, std::string& icao, std::string& callsign);

// Where the timer's FTG calls spent the last call, in steady nanoseconds;
// read by the timer benchmark.
struct FtgTickSplit {
  std::int64_t publishNs = 0;   // PublishFtgState
  std::int64_t windowNs = 0;    // UpdateFtgWindow
  std::int64_t upkeepNs = 0;    // missing aircraft, drafts, stops, left flights
  std::int64_t labelsNs = 0;    // UpdateFtgStatusLabels
  std::int64_t handOverNs = 0;  // the worker's route results
  std::int64_t Total() const { return publishNs + windowNs + upkeepNs + labelsNs + handOverNs; }
};
extern FtgTickSplit ftgTickSplit;  // host thread

// Adds the steady nanoseconds from its making to its end to `into`.
class FtgSplitTimer {
 public:
  explicit FtgSplitTimer(std::int64_t& into);
  ~FtgSplitTimer();
  FtgSplitTimer(const FtgSplitTimer&) = delete;
  FtgSplitTimer& operator=(const FtgSplitTimer&) = delete;

 private:
  std::int64_t& into_;
  std::int64_t start_;
};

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

// Notes which aircraft of FTG flights (a route in the service's state, a
// draft or a saved stop) are off the radar, and since when; logs each one
// that leaves the radar and comes back.
void TrackMissingFtgAircraft(RevaDiridPlugIn::CPlugIn& plugin);

// True when the flight's aircraft has been missing from radar for 30 s or
// more.
bool IsFtgAircraftGone(const std::string& icao, const std::string& callsign);

// Marks drafts the service accepted, and drops drafts that are only local
// and whose aircraft is gone or that are older than 1800 s; a draft on its
// way to the service stays. Takes stateMutex.
void PruneFtgDrafts(RevaDiridPlugIn::CPlugIn& plugin);

// Forgets the notes, remembered routes, pending actions and end-zone times
// of flights the service no longer lists (neither active nor requested) at
// airports that are no longer active or whose aircraft is gone. Drafts and
// saved stops are left to PruneFtgDrafts and PruneSavedFtgStops. Takes
// stateMutex.
void ForgetLeftFtgFlights();

// True when the flight has a draft that is only local: never queued, came
// back failed, or not taken by the worker within 30 s of its making.
bool IsFtgDraftUnsent(const std::string& key);
// The same of a draft at the given WallClockSeconds. Pure.
bool IsDraftUnsent(const FtgDraft& draft, std::int32_t wallClock);

// True when the airport's FTG state lists the callsign as active. Takes
// stateMutex.
bool IsFtgFlightActive(const std::string& icao, const std::string& callsign);

// True when some aircraft has stood in the end zone of its route for 3 s or
// more.
bool AnyFtgAircraftAtEnd();

// Erases the flight's end-zone time.
void ClearFtgAtEnd(const std::string& icao, const std::string& callsign);

// Drops saved stops of flights the service no longer lists as active, with
// their rolling-window entries. Takes stateMutex.
void PruneSavedFtgStops();

// Takes the worker's route notes and results, marks the drafts whose op the
// worker took as on their way and retires the reported send ids. Caller holds
// stateMutex.
FtgHandOver TakeFtgHandOver();

// Applies the reported route results to drafts, notes and saved stops.
void ApplyFtgRouteResults(const FtgHandOver& handOver);

// Posts the worker's route notes to their flights.
void ApplyFtgRouteNotes(const FtgHandOver& handOver);
