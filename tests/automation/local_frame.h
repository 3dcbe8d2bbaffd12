// Points of the automation tests in metres around one origin, so a case reads
// as a sketch: east and north of the origin, headings in degrees.
#pragma once

#include <cmath>
#include <vector>

#include "state/geometry.h"
#include "state/records.h"

inline constexpr double kOriginLat = 50.0;
inline constexpr double kOriginLon = 8.0;

// The point `east` and `north` metres from the origin.
inline LatLon At(double east, double north) {
  return LatLon{kOriginLat + north / kMetresPerDegree,
                kOriginLon + east / (kMetresPerDegree * std::cos(kOriginLat * kPiP1 / 180.0))};
}

// A straight row of `count` points from (e0, n0) to (e1, n1).
inline std::vector<LatLon> Row(double e0, double n0, double e1, double n1, int count) {
  std::vector<LatLon> points;
  for (int i = 0; i < count; ++i) {
    const double f = count > 1 ? static_cast<double>(i) / (count - 1) : 0.0;
    points.push_back(At(e0 + f * (e1 - e0), n0 + f * (n1 - n0)));
  }
  return points;
}
