// The field elevation the REL prediction measures heights from, estimated
// per airport from slow traffic near the REL runways and checked against the
// published elevation. Pure.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "automation/rel_prediction.h"

// Takes this tick's targets into `estimates` (ICAO -> ft): per airport the
// median altitude of the targets at 60 kt or slower within 3000 m across and
// 1000 m beyond the ends of its first REL direction that holds them; a
// median within elevMaxJump of the estimate moves it by elevSmoothing, a
// first or farther one replaces it unless it is more than elevMaxJump from
// the published elevation.
void EstimateFieldElevation(const RelEngine& params, const std::vector<AutomationRunway>& runways,
                            const std::vector<RunwayFrame>& frames, const std::vector<RelTarget>& targets,
                            const std::map<std::string, double>& published, std::map<std::string, double>& estimates);
