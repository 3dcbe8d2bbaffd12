#include "automation/rel_field_elevation.h"

#include <algorithm>
#include <cmath>

void EstimateFieldElevation(const RelEngine& params, const std::vector<AutomationRunway>& runways,
                            const std::vector<RunwayFrame>& frames, const std::vector<RelTarget>& targets,
                            const std::map<std::string, double>& published, std::map<std::string, double>& estimates) {
  std::map<std::string, std::vector<double>> altitudes;
  for (const RelTarget& t : targets) {
    if (t.sample.groundSpeedKt > 60.0) continue;
    for (std::size_t r = 0; r < runways.size(); ++r) {
      const FramePoint f = frames[r].Measure(t.sample.position.lat, t.sample.position.lon);
      if (std::fabs(f.cross) <= 3000.0 && f.along >= -1000.0 && f.along <= runways[r].length + 1000.0) {
        altitudes[runways[r].airport].push_back(t.sample.altitudeFt);
        break;
      }
    }
  }
  for (auto& [icao, list] : altitudes) {
    std::sort(list.begin(), list.end());
    const double median = list[list.size() / 2];
    const auto estimate = estimates.find(icao);
    if (estimate != estimates.end() && std::fabs(median - estimate->second) <= params.elevMaxJump) {
      estimate->second += params.elevSmoothing * (median - estimate->second);
      continue;
    }
    const auto reference = published.find(icao);
    if (reference != published.end() && std::fabs(median - reference->second) > params.elevMaxJump) continue;
    estimates[icao] = median;
  }
}
