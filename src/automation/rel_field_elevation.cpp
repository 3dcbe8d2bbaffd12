/*
 * Turns the altitudes of slow traffic near the runways into one field elevation per airport. Both
 * EstimateFieldElevation overloads collect altitudes with the same test, TakesAltitude, and hand
 * them to TakeMedians, which updates the caller's estimates in place. The estimates carry over
 * between calls, and an airport without a suitable target keeps its old one.
 */
#include "automation/rel_field_elevation.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSlowKnots = 60.0;
constexpr double kAcrossM = 3000.0;
constexpr double kBeyondEndsM = 1000.0;

bool TakesAltitude(const AutomationRunway& runway, const RunwayFrame& frame, const TrafficTarget& t) {
  if (t.groundSpeedKt > kSlowKnots) return false;
  const FramePoint f = frame.Measure(t.position.lat, t.position.lon);
  return std::fabs(f.cross) <= kAcrossM && f.along >= -kBeyondEndsM && f.along <= runway.length + kBeyondEndsM;
}

// Each list has at least one altitude, since it is created by the first push, so the index of the
// median is valid.
void TakeMedians(const RelEngine& params, std::map<std::string, std::vector<double>>& altitudes,
                 const std::map<std::string, double>& published, std::map<std::string, double>& estimates) {
  for (auto& [icao, list] : altitudes) {
    std::sort(list.begin(), list.end());
    // An even count takes the upper of the two middle values: 700, 710, 720, 730 gives 720.
    const double median = list[list.size() / 2];
    const auto estimate = estimates.find(icao);
    if (estimate != estimates.end() && std::fabs(median - estimate->second) <= params.elevMaxJump) {
      // Moves by a fraction of the gap: with a smoothing of 0.1, an estimate of 500 and a median
      // of 510 give 501.
      estimate->second += params.elevSmoothing * (median - estimate->second);
      continue;
    }
    const auto reference = published.find(icao);
    // Too far from the published value, the median is ignored and an existing estimate stays.
    if (reference != published.end() && std::fabs(median - reference->second) > params.elevMaxJump) continue;
    estimates[icao] = median;
  }
}

}  // namespace

void EstimateFieldElevation(const RelEngine& params, const std::vector<AutomationRunway>& runways,
                            const std::vector<RunwayFrame>& frames, const std::vector<RelTarget>& targets,
                            const std::map<std::string, double>& published, std::map<std::string, double>& estimates) {
  std::map<std::string, std::vector<double>> altitudes;
  for (const RelTarget& t : targets) {
    for (std::size_t r = 0; r < runways.size(); ++r) {
      if (!TakesAltitude(runways[r], frames[r], t.sample)) continue;
      altitudes[runways[r].airport].push_back(t.sample.altitudeFt);
      // One altitude per target, even where several directions hold it.
      break;
    }
  }
  TakeMedians(params, altitudes, published, estimates);
}

void EstimateFieldElevation(const RelEngine& params, const std::vector<AutomationRunway>& runways,
                            const std::vector<RunwayFrame>& frames, const std::vector<TrafficTarget>& targets,
                            const ReachPairs& near, const std::map<std::string, double>& published,
                            std::map<std::string, double>& estimates) {
  std::map<std::string, std::vector<double>> altitudes;
  // Remembers just the last target counted, so the pairs of one target must be adjacent in `near`,
  // or it would count twice.
  std::uint32_t taken = 0xFFFFFFFFu;  // none yet
  for (const auto& [index, r] : near) {
    // A target counts for the first direction (in list order) that holds it.
    if (index == taken || index >= targets.size() || r >= runways.size()) continue;
    if (!TakesAltitude(runways[r], frames[r], targets[index])) continue;
    altitudes[runways[r].airport].push_back(targets[index].altitudeFt);
    taken = index;
  }
  TakeMedians(params, altitudes, published, estimates);
}

// Uses the limits of TakesAltitude, and the two must change together: a 2000 m runway gives −1000
// to 3000 m along.
std::vector<ReachArea> RelElevationAreas(const std::vector<AutomationRunway>& runways) {
  std::vector<ReachArea> areas;
  for (std::size_t r = 0; r < runways.size(); ++r)
    areas.push_back({r, -kBeyondEndsM, runways[r].length + kBeyondEndsM, kAcrossM, kSlowKnots});
  return areas;
}
