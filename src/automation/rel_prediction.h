// Whether a runway entrance must be lit now. Every target is dead-reckoned
// to the present and placed in each runway direction the entrance serves,
// classified (approaching in the air, on short final, rolling along the
// runway, vacating, crossing, entering the strip) and timed against the
// entrance's window; a hazard is held for MIN_DWELL so the lights do not
// flicker. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "automation/alignment_offsets.h"
#include "automation/runway_frames.h"
#include "automation/runway_reach.h"
#include "state/automation_runway.h"
#include "state/engines.h"
#include "state/traffic.h"

// One aircraft of the tick with what its track knows.
struct RelTarget {
  std::string callsign;
  TrafficTarget sample;
  double acceleration = 0.0;  // m/s², of its track
  double altitudeRate = 0.0;  // ft/s, of its track
  bool fast = false;          // its fast flag: above V_ROLLOUT, latched down to 70 kt
};

// A target dead-reckoned to the present in one direction's frame.
struct RelMotion {
  std::size_t target = 0;  // into RelScene::targets
  double along = 0.0;      // m past the threshold
  double cross = 0.0;      // m, negative on the right
  double hrel = 0.0;       // heading off the direction, [−180, 180)
  bool aligned = false;
  double v = 0.0;       // m/s
  double vA = 0.0;      // along-track speed
  double vCross = 0.0;  // cross speed
  double aA = 0.0;      // along-track acceleration, clamped
  double height = 0.0;  // ft above the field
};

// The window of an entrance in a direction: its centre's along ± the half
// span.
struct RelWindow {
  double start = 0.0;
  double end = 0.0;
};

// The along extent of the windows of a direction's entrances.
struct RelWindowExtent {
  bool used = false;  // the direction serves an entrance
  double start = 0.0;
  double end = 0.0;
};

// An entrance as the scene judges it: the directions serving it, in list
// order, with its window in each, and the key of its hold.
struct RelServedEntrance {
  std::vector<std::pair<std::size_t, RelWindow>> directions;
  std::string holdKey;  // ICAO "|" anchor id
};

// One tick's view for the prediction: the REL directions with their frames,
// the targets in snapshot order and, per direction, the dead-reckoned
// targets that can matter to one of its entrances.
struct RelScene {
  RelEngine params;
  std::vector<AutomationRunway> runways;  // the REL directions, in list order
  std::vector<RunwayFrame> frames;
  std::vector<RelTarget> targets;  // snapshot order
  // The tick's whole snapshot when the targets are only those the REL
  // directions can concern (for telling an aircraft off the feed from one
  // not judged); null: the targets are the whole feed.
  const std::vector<TrafficTarget>* feed = nullptr;
  std::map<std::string, double> elevations;  // ICAO -> field elevation used, ft
  // Per direction, in snapshot order: every target that can light, clear or
  // trace one of the direction's entrances. Empty for a direction no
  // entrance serves and at an airport without a field elevation.
  std::vector<std::vector<RelMotion>> near;
  // The entrances PrepareRelEntrances was last given and what it made of
  // them, kept while they, the directions and the parameters stay the same;
  // `entranceEdition` counts the times it was made anew.
  std::vector<RelEntrance> entrances;
  RelEngine entrancesParams;
  bool entrancesReady = false;
  std::vector<RelServedEntrance> served;     // per entrance
  std::vector<RelWindowExtent> extents;      // per direction
  std::uint64_t entranceEdition = 0;
};

// The verdict on an entrance.
struct RelHazardEntry {
  bool hazard = false;
  std::string callsign;  // the target it is about; may be empty
  std::string trace;     // the explanation, only while the REL log is on
};

// The last hazard of an entrance (key ICAO "|" anchor id).
struct RelHold {
  double since = 0.0;  // NowSeconds of the last raw hazard; 0 never
  bool hazard = false;
  std::string callsign;
  std::string trace;
};

// The designator equals `text`, or one of its parts around a "/" does.
bool MatchNameAlternatives(const AutomationRunway& runway, const std::string& text);

// A direction serves an entrance: one of the entrance's runway names equals
// its designator or, for two designators joined by "/", one of them does.
bool EntranceServesDirection(const RelEntrance& entrance, const AutomationRunway& runway);

// "[kind name=1.23 > 4.56]" ("<=" when not greater).
std::string FormatRelCompare(const char* kind, const char* name, double value, double limit);

// Dead-reckons `target` into `runway`'s frame. False when it flies or rolls
// against the direction (within alignTolerance of the reciprocal): nothing
// about it then concerns this direction.
bool MeasureRelMotion(const RelEngine& params, const AutomationRunway& runway, const RunwayFrame& frame,
                      const RelTarget& target, double elevationFt, RelMotion& motion);

// Whether `target`, dead-reckoned to `motion`, makes the window of direction
// `direction` hot. `trace` (when given) takes the explanation, `cleared`
// (when given) is set when the target is judged clear of the entrance;
// neither is reset.
bool JudgeRelMotion(const RelScene& scene, std::size_t direction, const RelTarget& target, const RelMotion& motion,
                    const RelWindow& window, std::string* trace, bool* cleared);

// MeasureRelMotion and JudgeRelMotion of one target (the scene's frames
// must be prepared).
bool PredictRelEntrance(const RelScene& scene, std::size_t direction, const RelTarget& target, double elevationFt,
                        const RelWindow& window, std::string* trace, bool* cleared);

// Without a filed arrival runway an aircraft belongs to the laterally
// nearest REL direction of its airport (`direction` keeps it unless another
// is nearer by more than 1 m); with one, to the directions it names.
bool IsArrivalForRunway(const RelScene& scene, std::size_t direction, const RelTarget& target);

// Installs the REL directions with their frames (kept while they stay the
// same).
void SetRelSceneRunways(RelScene& scene, const std::vector<AutomationRunway>& runways);

// Works out, for the scene's directions and parameters, which directions
// serve each entrance and its window in each (scene.served), and the extent
// of each direction's windows (scene.extents); nothing when they are what
// it worked out last.
void PrepareRelEntrances(RelScene& scene, const std::vector<RelEntrance>& entrances);

// PrepareRelEntrances, then fills the scene's near lists for `entrances`,
// from its directions, targets and elevations. Without `prune` every target
// not flying against a direction is kept, which gives the same answers,
// only slower. With `candidates`, direction r measures only the targets of
// candidates[r] (indices into the targets, ascending): those RelJudgingAreas
// may hold.
void PrepareRelScene(RelScene& scene, const std::vector<RelEntrance>& entrances, bool prune = true,
                     const std::vector<std::vector<std::uint32_t>>* candidates = nullptr);

// The extent of the windows of each of the scene's directions.
std::vector<RelWindowExtent> RelWindowExtents(const RelScene& scene, const std::vector<RelEntrance>& entrances);

// Where a direction that serves an entrance can make it hot or clear its
// held aircraft, for an aircraft at rest; RelJudgingGrowth widens every area
// for one that moves or whose position is old.
std::vector<ReachArea> RelJudgingAreas(const RelEngine& params, const std::vector<AutomationRunway>& runways,
                                       const std::vector<RelWindowExtent>& extents);
double RelJudgingGrowth(const RelEngine& params, const TrafficTarget& sample, double acceleration);

// The raw verdict on an entrance: the first target, direction by direction,
// that makes it hot. `heldCallsign`'s clear verdict sets `cleared`.
RelHazardEntry ClassifyRelEntrance(const RelScene& scene, const RelEntrance& entrance, bool log,
                                   const std::string& heldCallsign, bool& cleared);

// The held verdict: a hazard stays for MIN_DWELL after the last raw one,
// unless its aircraft is still in the feed and was judged clear.
RelHazardEntry EvaluateRelEntrance(const RelScene& scene, const RelEntrance& entrance, double now, bool log,
                                   std::map<std::string, RelHold>& holds);

// The same for entrance `index` of those the scene was prepared with.
RelHazardEntry EvaluateRelEntrance(const RelScene& scene, std::size_t index, double now, bool log,
                                   std::map<std::string, RelHold>& holds);
