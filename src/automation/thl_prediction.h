// The raw THL decision for one runway direction at one tick: is a departure
// lined up on it (armed), and does traffic make the runway ahead unsafe now
// or within the anticipation horizon (hazard)? Three kinds of hazard: traffic
// in the strip ahead, traffic that will enter the strip within the horizon,
// and traffic on a crossing THL runway whose time at the crossing overlaps
// the departure's. Pure over the tick's scene.
#pragma once

#include <cstddef>
#include <string>

#include "automation/thl_scene.h"

// One decision. The armed callsign is set whenever a departure is armed.
struct ThlStateEntry {
  bool red = false;
  bool anticipated = false;
  std::string armed;
  std::string hazard;
  double hazardDistance = 0.0;  // along the runway, of a hazard itself lined up ahead; else 0
  friend bool operator==(const ThlStateEntry&, const ThlStateEntry&) = default;
};

ThlStateEntry PredictThlRunway(const ThlEngine& params, const ThlRunwaySet& set, const ThlScene& scene,
                               std::size_t runway);

// The first crossing-runway conflict of the departure at `armedAlong` on
// `runway`: the callsign on the crossing runway and the crossing's distance
// along `runway`; an empty callsign when there is none.
struct PathConflict {
  std::string callsign;
  double along = 0.0;
};
PathConflict PredictPathTiming(const ThlEngine& params, const ThlRunwaySet& set, const ThlScene& scene,
                               std::size_t runway, double armedAlong, double armedAltitude);
