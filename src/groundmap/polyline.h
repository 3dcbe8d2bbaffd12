// Point lists of the ground-map document: Douglas-Peucker simplification in
// local metres and the compact [latitude, longitude] arrays. Pure; any
// thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/records.h"

// A point in metres east (x) and north (y) of a reference position.
struct LocalPoint {
  double x = 0;
  double y = 0;
};

// Douglas-Peucker with an explicit stack: one keep flag per point. The first
// and last points are always kept (every point of a list under three); a
// point is kept when it lies farther than `tolerance` (strictly) from the
// chord of its span. Of points equally far the first wins. When `stop` is
// given and becomes true, the run ends early with the flags found so far
// (for a shutdown that must not wait out a huge list).
std::vector<bool> SimplifyPolyline(const std::vector<LocalPoint>& points, double tolerance,
                                   const std::atomic<bool>* stop = nullptr);

// `value` to a millionth: times 1e6, to the nearest integer (halves away
// from zero), divided by 1e6.
double RoundToMicro(double value);

// Metres east and north of (lat0, lon0) on the flat earth of the export
// (111320 m per degree; the longitude scaled by the cosine of lat0).
double MetresPerDegreeLongitude(double lat0);

// The point array of the document: the points simplified to half a metre
// around (lat0, lon0), each kept point as [latitude, longitude] to a
// millionth of a degree.
nlohmann::json EncodePolylinePoints(const std::vector<LatLon>& points, double lat0, double lon0,
                                    const std::atomic<bool>* stop = nullptr);
