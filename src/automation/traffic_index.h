// The tick's aircraft sorted by latitude, so that a bar, a line or a runway
// meets only the aircraft around it instead of every aircraft in the
// snapshot. Built once per tick from the snapshot's targets; every answer
// is a list of indices into those targets, in snapshot order. Pure.
#pragma once

#include <utility>
#include <vector>

#include "state/records.h"
#include "state/traffic.h"

class TrafficIndex {
 public:
  // Targets whose position is not finite are left out of every answer.
  explicit TrafficIndex(const std::vector<TrafficTarget>& targets);

  // The targets in the box (bounds included), in snapshot order. `targets`
  // are those the index was built from.
  std::vector<int> InBox(double latMin, double latMax, double lonMin, double lonMax,
                         const std::vector<TrafficTarget>& targets) const;

  // Every target within `radiusM` of `centre` by the flat metric with the
  // centre's cosine (and perhaps a few more), in snapshot order.
  std::vector<int> Around(const LatLon& centre, double radiusM, const std::vector<TrafficTarget>& targets) const;

  // Every target within `marginM` of the polyline's bounding box; none when
  // a point of the polyline is not finite.
  std::vector<int> AroundLine(const std::vector<LatLon>& polyline, double marginM,
                              const std::vector<TrafficTarget>& targets) const;

 private:
  std::vector<std::pair<double, int>> byLatitude_;
};

// Both coordinates are finite numbers.
bool IsFinitePoint(const LatLon& p);
