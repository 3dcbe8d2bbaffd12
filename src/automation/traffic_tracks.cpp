#include "automation/traffic_tracks.h"

#include <algorithm>
#include <cmath>

#include "config/settings.h"

namespace {

using History = std::deque<std::pair<double, double>>;

// Appends (time, value), trims the front to the window and answers the rate
// of change from the first entry to the last (0 without a time between them).
double AppendAndRate(History& history, double time, double value, double window) {
  history.emplace_back(time, value);
  while (!history.empty() && history.front().first < time - window) history.pop_front();
  if (history.size() < 2) return 0.0;
  const auto& [firstTime, firstValue] = history.front();
  const auto& [lastTime, lastValue] = history.back();
  if (!(lastTime > firstTime)) return 0.0;
  return (lastValue - firstValue) / (lastTime - firstTime);
}

}  // namespace

void UpdateTrackHistory(TrafficTrack& track, const TrafficTarget& sample, double window) {
  track.sample = sample;
  track.seen = true;
  track.acceleration = AppendAndRate(track.speedHistory, sample.sampledAt,
                                     sample.groundSpeedKt * kMetresPerSecondPerKnot, window);
  track.altitudeRate =
      std::clamp(AppendAndRate(track.altitudeHistory, sample.sampledAt, sample.altitudeFt, window), -100.0, 100.0);
}

bool HasFiniteKinematics(const TrafficTarget& target) {
  return std::isfinite(target.position.lat) && std::isfinite(target.position.lon) &&
         std::isfinite(target.groundSpeedKt) && std::isfinite(target.headingDeg) &&
         std::isfinite(target.altitudeFt) && std::isfinite(target.sampledAt);
}
