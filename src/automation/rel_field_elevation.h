// The field elevation the REL prediction measures heights from, estimated
// per airport from slow traffic near the REL runways and checked against the
// published elevation. Pure.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "automation/rel_prediction.h"
#include "automation/runway_reach.h"

// Takes this tick's targets into `estimates` (ICAO -> ft): per airport the
// median altitude of the targets at 60 kt or slower within 3000 m across and
// 1000 m beyond the ends of its first REL direction that holds them; a
// median within elevMaxJump of the estimate moves it by elevSmoothing, a
// first or farther one replaces it unless it is more than elevMaxJump from
// the published elevation.
void EstimateFieldElevation(const RelEngine& params, const std::vector<AutomationRunway>& runways,
                            const std::vector<RunwayFrame>& frames, const std::vector<RelTarget>& targets,
                            const std::map<std::string, double>& published, std::map<std::string, double>& estimates);

// The same from the tick's snapshot, looking at each target only in the
// directions `near` pairs it with (RelElevationAreas: no other can hold it).
void EstimateFieldElevation(const RelEngine& params, const std::vector<AutomationRunway>& runways,
                            const std::vector<RunwayFrame>& frames, const std::vector<TrafficTarget>& targets,
                            const ReachPairs& near, const std::map<std::string, double>& published,
                            std::map<std::string, double>& estimates);

// Where each direction takes a target into the estimate.
std::vector<ReachArea> RelElevationAreas(const std::vector<AutomationRunway>& runways);
