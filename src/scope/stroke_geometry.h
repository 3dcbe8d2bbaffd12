// Where the lights of a bar go: a point at an arc length along a pixel
// polyline, and a row of positions a set number of metres apart around a
// point of a latitude/longitude polyline. Pure functions.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gdi/wintypes.h"
#include "state/records.h"

// The pixel at `distance` pixels along the polyline: the first point for a
// distance of 0 or less, the last beyond the end (or for one point), (0, 0)
// for none. Segments of 1e-9 px or less are passed over.
POINT PointAlongPolyline(const std::vector<POINT>& points, double distance);

// PointAlongPolyline for a row of distances that never decrease, walking the
// polyline once. `points` must outlive the walker.
class PolylineWalker {
 public:
  explicit PolylineWalker(const std::vector<POINT>& points) : points_(points) {}
  POINT At(double distance);

 private:
  const std::vector<POINT>& points_;
  std::size_t segment_ = 0;     // where the last distance was found
  double segmentStart_ = 0.0;   // arc length at its start
  double segmentLength_ = -1.0;  // its length once measured; below 0 before
};

// A latitude/longitude polyline flattened to metres around its first usable
// point (points with a non-finite coordinate are left out).
struct LocalPath {
  LatLon origin;
  double metresPerDegreeLon = 1.0;
  double totalM = 0.0;
  std::vector<double> northM;    // of every usable point from the origin
  std::vector<double> eastM;
  std::vector<double> segmentM;  // one fewer than the points
};

// Fills `path`; true when it has at least two usable points and a length
// above 0.
bool PathToLocalMetres(const std::vector<LatLon>& points, LocalPath& path);

// One position of a row along a path.
struct StrokePosition {
  LatLon at;
  int segment = 0;      // index of the segment it lies on
  double fraction = 0;  // 0..1 along that segment
  bool valid = true;
};

// `count` positions (0 or less: 3) `spacingM` metres apart (not above 0: 1.5)
// centred at `where` (a fraction of the length; not finite: the middle),
// moved so the whole row stays on the path; a row longer than the path is
// centred on it and its ends clamped to it. Empty when the path has no
// length.
std::vector<StrokePosition> DrawParallelStrokes(const std::vector<LatLon>& points, int count,
                                                double spacingM, double where);
