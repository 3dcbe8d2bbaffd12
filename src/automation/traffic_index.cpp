/*
 * Finds the aircraft near a place from (latitude, index) pairs sorted once in the constructor.
 * Around and AroundLine turn metres into a box in degrees for InBox, which reaches the latitude
 * band by binary search. Longitudes are read from the vector passed in, so its order must not have
 * changed since construction.
 */
#include "automation/traffic_index.h"

#include <algorithm>
#include <cmath>

#include "state/geometry.h"

bool IsFinitePoint(const LatLon& p) { return std::isfinite(p.lat) && std::isfinite(p.lon); }

TrafficIndex::TrafficIndex(const std::vector<TrafficTarget>& targets) {
  byLatitude_.reserve(targets.size());
  // A NaN latitude would break the ordering that the sort and the binary search rely on.
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (IsFinitePoint(targets[i].position)) byLatitude_.emplace_back(targets[i].position.lat, static_cast<int>(i));
  std::sort(byLatitude_.begin(), byLatitude_.end());
}

std::vector<int> TrafficIndex::InBox(double latMin, double latMax, double lonMin, double lonMax,
                                     const std::vector<TrafficTarget>& targets) const {
  std::vector<int> found;
  // Indices start at 0, so -1 sorts ahead of an entry at exactly latMin and keeps that bound
  // included.
  auto it = std::lower_bound(byLatitude_.begin(), byLatitude_.end(), std::make_pair(latMin, -1));
  for (; it != byLatitude_.end() && it->first <= latMax; ++it) {
    const double lon = targets[it->second].position.lon;
    if (lon >= lonMin && lon <= lonMax) found.push_back(it->second);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<int> TrafficIndex::Around(const LatLon& centre, double radiusM,
                                      const std::vector<TrafficTarget>& targets) const {
  const double margin = radiusM + 1.0;
  const double dLat = margin / kMetresPerDegree;
  const double scale = kMetresPerDegree * std::cos(centre.lat * kPiP1 / 180.0);
  // Close to a pole the cosine nears 0; 360 degrees then spans every longitude.
  const double dLon = scale > 1e-6 ? margin / scale : 360.0;
  return InBox(centre.lat - dLat, centre.lat + dLat, centre.lon - dLon, centre.lon + dLon, targets);
}

std::vector<int> TrafficIndex::AroundLine(const std::vector<LatLon>& polyline, double marginM,
                                          const std::vector<TrafficTarget>& targets) const {
  double latMin = 90, latMax = -90, lonMin = 180, lonMax = -180;
  for (const LatLon& p : polyline) {
    if (!IsFinitePoint(p)) return {};
    latMin = std::min(latMin, p.lat);
    latMax = std::max(latMax, p.lat);
    lonMin = std::min(lonMin, p.lon);
    lonMax = std::max(lonMax, p.lon);
  }
  const double dLat = (marginM + 1.0) / kMetresPerDegree;
  // Degrees of longitude are shortest at the edge farthest from the equator, so the cosine there
  // gives a wide enough margin for the whole box.
  const double poleward = std::min(90.0, std::max(std::fabs(latMin - dLat), std::fabs(latMax + dLat)));
  const double scale = kMetresPerDegree * std::cos(poleward * kPiP1 / 180.0);
  const double dLon = scale > 1e-6 ? (marginM + 1.0) / scale : 360.0;
  return InBox(latMin - dLat, latMax + dLat, lonMin - dLon, lonMax + dLon, targets);
}
