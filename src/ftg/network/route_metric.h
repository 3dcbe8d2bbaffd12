// The flat-earth metric every route computation of follow-the-greens shares:
// north = latitude difference x 111320 m, east = longitude difference x
// 111320 m x the cosine of a reference latitude that each function names.
// Over one airport the error is far below a metre; what matters more is that
// every caller measures the same way, so equal inputs give equal routes.
// Pure.
#pragma once

#include <vector>

#include "state/records.h"

// The cosine of a latitude in degrees, as the metric takes it.
double CosineOfLatitude(double latitudeDegrees);

// Metres from `from` to `to`, the east offset scaled by the cosine of
// `referenceLatitude` (degrees).
double FlatDistance(const LatLon& from, const LatLon& to, double referenceLatitude);
// The same with the cosine already taken (CosineOfLatitude); equal results.
double FlatDistanceWithCosine(const LatLon& from, const LatLon& to, double cosine);

// Metres from `point` to the segment a-b, with the cosine taken at `point`;
// a segment shorter than about 30 micrometres counts as its end a.
double PointToSegmentMetres(const LatLon& point, const LatLon& a, const LatLon& b);
// The same with the cosine of the point's latitude already taken; equal
// results.
double PointToSegmentMetres(const LatLon& point, const LatLon& a, const LatLon& b, double cosineAtPoint);

// The offset in metres (north, east) from `point` to the nearest point of
// segment a-b that PointToSegmentMetres measures: its result is
// std::hypot(north, east).
void PointToSegmentOffset(const LatLon& point, const LatLon& a, const LatLon& b, double cosineAtPoint, double& north,
                          double& east);

// Sum of the polyline's segments, each with the cosine at its first point; 0
// for fewer than two points.
double PolylineMetres(const std::vector<LatLon>& points);

// The larger of 1 and the polyline's length, so that no edge is free; a
// length that is no number stays one, for the caller to refuse.
inline double EdgeCostMetres(const std::vector<LatLon>& points) {
  const double length = PolylineMetres(points);
  return !(length < 1.0) ? length : 1.0;
}
