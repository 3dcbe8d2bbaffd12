/*
 * Places points along polylines, in pixels for drawing and in metres for laying out rows of
 * lights. The pixel walker keeps its place between calls. The metre side flattens the path with
 * PathToLocalMetres, then DrawParallelStrokes finds each position by arc length and turns it back
 * into latitude and longitude.
 */
#include "scope/stroke_geometry.h"

#include <algorithm>
#include <cmath>

#include "state/geometry.h"

POINT PointAlongPolyline(const std::vector<POINT>& points, double distance) {
  return PolylineWalker(points).At(distance);
}

POINT PolylineWalker::At(double distance) {
  if (points_.empty()) return POINT{0, 0};
  if (distance <= 0) return points_.front();
  // Resumes at the segment of the last answer, so a distance that falls before segmentStart_ would
  // give a negative t. Leaving a segment resets segmentLength_ to -1, which makes the next one be
  // measured afresh.
  for (; segment_ + 1 < points_.size(); ++segment_, segmentLength_ = -1.0) {
    const POINT& a = points_[segment_];
    const double dx = double(points_[segment_ + 1].x) - a.x;
    const double dy = double(points_[segment_ + 1].y) - a.y;
    if (segmentLength_ < 0) segmentLength_ = std::hypot(dx, dy);
    const double length = segmentLength_;
    if (length > 1e-9 && distance <= segmentStart_ + length) {
      const double t = (distance - segmentStart_) / length;
      return POINT{static_cast<LONG>(std::lround(a.x + t * dx)), static_cast<LONG>(std::lround(a.y + t * dy))};
    }
    segmentStart_ += length;
  }
  return points_.back();
}

bool PathToLocalMetres(const std::vector<LatLon>& points, LocalPath& path) {
  path = LocalPath{};
  std::vector<LatLon> usable;
  for (const LatLon& p : points)
    if (std::isfinite(p.lat) && std::isfinite(p.lon)) usable.push_back(p);
  if (usable.size() < 2) return false;
  path.origin = usable.front();
  path.metresPerDegreeLon = std::cos(path.origin.lat * kPiP1 / 180.0) * kMetresPerDegree;
  for (const LatLon& p : usable) {
    path.northM.push_back((p.lat - path.origin.lat) * kMetresPerDegree);
    path.eastM.push_back((p.lon - path.origin.lon) * path.metresPerDegreeLon);
  }
  for (std::size_t i = 0; i + 1 < usable.size(); ++i) {
    const double length = std::hypot(path.northM[i + 1] - path.northM[i], path.eastM[i + 1] - path.eastM[i]);
    // A repeated point keeps its zero-length entry, so segmentM[i] spans points i and i + 1
    // throughout.
    path.segmentM.push_back(length);
    path.totalM += length;
  }
  return path.totalM > 0;
}

std::vector<StrokePosition> DrawParallelStrokes(const std::vector<LatLon>& points, int count,
                                                double spacingM, double where) {
  if (count <= 0) count = 3;
  if (!(spacingM > 0)) spacingM = 1.5;
  LocalPath path;
  if (!PathToLocalMetres(points, path)) return {};

  const double half = (count - 1) * 0.5 * spacingM;
  double centre = path.totalM * 0.5;
  if (2 * half <= path.totalM) {
    const double f = std::isfinite(where) ? where : 0.5;
    // With 3 strokes 1.5 m apart on a 10 m path, half is 1.5; a `where` of 0 moves the centre to
    // 1.5, giving positions at 0, 1.5 and 3 m.
    centre = std::max(std::min(f * path.totalM, path.totalM - half), half);
  }

  std::vector<StrokePosition> positions;
  positions.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    double s = std::clamp((i - (count - 1) * 0.5) * spacingM + centre, 0.0, path.totalM);
    std::size_t j = 0;
    // A position exactly on a joint stays on the earlier segment; the bound on j keeps rounding
    // from running past the last one.
    while (s > path.segmentM[j] && j + 1 < path.segmentM.size()) {
      s -= path.segmentM[j];
      ++j;
    }
    const double length = path.segmentM[j];
    const double t = length == 0 ? 0.0 : std::min(s / length, 1.0);
    const double north = path.northM[j] + t * (path.northM[j + 1] - path.northM[j]);
    const double east = path.eastM[j] + t * (path.eastM[j + 1] - path.eastM[j]);
    StrokePosition position;
    position.at = LatLon{north / kMetresPerDegree + path.origin.lat, east / path.metresPerDegreeLon + path.origin.lon};
    position.segment = static_cast<int>(j);
    position.fraction = t;
    positions.push_back(position);
  }
  return positions;
}
