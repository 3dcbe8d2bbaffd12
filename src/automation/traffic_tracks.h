// Per-aircraft tracks of the automation engines: the latest sample with a
// short speed and altitude history, from which acceleration and altitude
// rate come. Pure.
#pragma once

#include <deque>
#include <utility>

#include "state/traffic.h"

struct TrafficTrack {
  TrafficTarget sample;  // the latest
  bool seen = false;     // updated at least once
  double acceleration = 0.0;  // m/s², over the speed history
  double altitudeRate = 0.0;  // ft/s over the altitude history, clamped to ±100
  std::deque<std::pair<double, double>> speedHistory;     // (time s, speed m/s), oldest first
  std::deque<std::pair<double, double>> altitudeHistory;  // (time s, altitude ft)
};

// Takes `sample` into the track; history entries older than its time minus
// `window` seconds go (one exactly at the limit stays).
void UpdateTrackHistory(TrafficTrack& track, const TrafficTarget& sample, double window);

// True when a target's position, speed, heading and altitude are all finite
// numbers: the engines measure nothing else.
bool HasFiniteKinematics(const TrafficTarget& target);
