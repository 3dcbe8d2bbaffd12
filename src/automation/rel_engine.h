// The runway entrance light engine: its tables from tick to tick and one
// step over the tick's traffic, which gives the entrances whose lights
// change and the REL.log lines. Pure over its tables.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "automation/alignment_offsets.h"
#include "automation/rel_coverage.h"
#include "automation/rel_prediction.h"
#include "automation/runway_reach.h"
#include "automation/traffic_tracks.h"
#include "state/automation_runway.h"
#include "state/engines.h"
#include "state/traffic.h"

// Light states per airport: ICAO -> {light name: on}, as the service takes
// them.
using LightStateDocuments = std::map<std::string, nlohmann::json>;

// What the coverage warning last looked at.
struct RelCoverageInputs {
  bool checked = false;
  std::unordered_map<std::string, bool> claims;  // relClaims
  std::size_t anchors = 0;                       // relAnchors' records
  std::vector<RelEntrance> entrances;
};

struct RelTables {
  // Installed by SelectThlRelRunways.
  std::vector<AutomationRunway> relRunways;  // with reverse directions
  std::size_t relRunwayCount = 0;            // the list's size after the reverses were added
  std::map<std::string, double> publishedElevations;  // ICAO -> field elevation, ft
  RunwayNamesByAirport runwayNames;                   // of the runway data the selection read

  RelEntrances entrances;  // rebuilt when changeCounter moved, or the runway data changed
  bool entrancesStale = true;
  std::set<std::string> droppedEntrances;  // key(ICAO, anchor id): told, left out

  std::map<std::string, RelHold> relHolds;  // ICAO "|" anchor id; never emptied
  std::map<std::string, double> elevationEstimates;  // ICAO -> ft
  std::map<std::string, bool> relLit;  // key(ICAO, anchor id) -> the state last sent
  std::set<std::string> relGeometryWarned;  // key(ICAO, runway) told about
  RelCoverageInputs coverageChecked;
  std::set<std::string> servedLit;  // key(ICAO, anchor id) the service's light status shows lit

  RelScene scene;  // this tick's; its storage is kept
  // The tick's scratch, kept for its storage: per snapshot target what its
  // track knows, the growth of its judging areas; the pairs of the areas.
  std::vector<RelTarget> tracked;
  std::vector<double> growth;
  ReachPairs near;
  ReachPairs slow;
  // Made anew when the scene's entrances are (its entranceEdition): the
  // areas of the directions, and each entrance's key(ICAO, anchor id).
  std::uint64_t reachEdition = 0;
  RunwayReach judging;
  RunwayReach elevation;
  std::vector<std::string> entranceKeys;
};

// The fast flag after a speed of `knots`: set above V_ROLLOUT, cleared below
// V_ROLLOUT − rolloutHysteresis, kept in between.
bool NextFastFlag(const RelEngine& params, bool fast, double knots);

// Forgets the REL tracks (with their fast flags) of aircraft not seen for
// trackExpirySec.
void ForgetExpiredRelTracks(const RelEngine& params, TrackTable& tracks, double now);

// One step of the engine over `traffic` at `now` for the entrances of
// `tables.entrances`: every aircraft's REL track and fast flag take the
// tick's samples, the field elevation estimate the slow traffic near a REL
// direction; only the aircraft an entrance's direction can concern are
// judged. Each entrance whose verdict differs from what was last sent goes
// into `documents` as "REL-" + id and every entrance evaluated into `seen`
// (key(ICAO, anchor id)). With `log` every aircraft is judged and the
// REL.log lines (target lines, then entrance lines) are appended to
// `logText`.
void StepRelEngine(const RelEngine& params, RelTables& tables, TrackTable& tracks, const TrafficSnapshot& traffic,
                   double now, bool log, LightStateDocuments& documents, std::set<std::string>& seen,
                   std::string& logText);

// The product-log lines of the REL states in `documents` (other lights'
// states are left out): per airport "REL KROC -> ON: A1 N", then OFF.
std::vector<std::string> RelSwitchLogLines(const LightStateDocuments& documents);

// The product-log lines of the anchors whose served state changed from
// `before` to `now` (keys (ICAO, anchor id) shown lit): "REL KROC/A1 -> ON
// (served)".
std::vector<std::string> RelServedLogLines(const std::set<std::string>& before, const std::set<std::string>& now);

// Every entrance not in `seen` is forgotten, after a last "off" when it was
// lit: the lights of an entrance no longer evaluated (runway released,
// anchor gone, engine idle) go out once.
void SwitchOffUnseenEntrances(std::map<std::string, bool>& relLit, const std::set<std::string>& seen,
                              LightStateDocuments& documents);

// The entrances whose last state the service never got (`redecide`,
// key(ICAO, anchor id)) get their state of this tick into `documents`
// whether or not it changed: the verdict for those evaluated (`seen`),
// dark for the others.
void ResendRedecidedEntrances(const std::map<std::string, bool>& relLit, const std::set<std::string>& seen,
                              const std::set<std::string>& redecide, LightStateDocuments& documents);
