/*
 * Keeps a polyline as two parallel vectors, the points and the running distance to each, both
 * filled through Append. Lookups by distance find a segment in the running distances and
 * interpolate; Project goes the other way, from a point to a distance.
 */
#include "sim/path_line.h"

#include <algorithm>

PathLine::PathLine(const std::vector<Vec2>& points) {
  for (Vec2 p : points) Append(p);
}

void PathLine::Append(Vec2 point) {
  if (points_.empty()) {
    points_.push_back(point);
    along_.push_back(0);
    return;
  }
  const double step = Distance(points_.back(), point);
  // Measured from the last point kept, so a run of tiny steps still adds a point once it reaches
  // 1e-6.
  if (step < 1e-6) return;
  points_.push_back(point);
  along_.push_back(along_.back() + step);
}

void PathLine::Extend(const PathLine& other) {
  for (Vec2 p : other.points_) Append(p);
}

std::size_t PathLine::SegmentAt(double s) const {
  if (points_.size() < 2) return 0;
  // With distances 0, 10, 30, s = 10 gives segment 1, as a joint belongs to the segment after it;
  // s = 30 gives 2, clamped to 1.
  const auto it = std::upper_bound(along_.begin(), along_.end(), s);
  const std::size_t after = static_cast<std::size_t>(it - along_.begin());
  return std::clamp<std::size_t>(after == 0 ? 0 : after - 1, 0, points_.size() - 2);
}

Vec2 PathLine::PointAt(double s) const {
  if (points_.empty()) return {};
  if (points_.size() == 1 || s <= 0) return points_.front();
  if (s >= length()) return points_.back();
  const std::size_t i = SegmentAt(s);
  const double span = along_[i + 1] - along_[i];
  const double f = span > 0 ? (s - along_[i]) / span : 0;
  return points_[i] + (points_[i + 1] - points_[i]) * f;
}

Vec2 PathLine::DirectionAt(double s) const {
  if (points_.size() < 2) return {};
  const std::size_t i = SegmentAt(s);
  const Vec2 d = points_[i + 1] - points_[i];
  const double n = Length(d);
  return n > 0 ? d * (1.0 / n) : Vec2{};
}

PathLine PathLine::CutAt(double s) const {
  PathLine cut;
  for (std::size_t i = 0; i < points_.size() && along_[i] < s; ++i) cut.Append(points_[i]);
  cut.Append(PointAt(s));
  return cut;
}

PathLine::Nearest PathLine::Project(Vec2 point) const {
  Nearest best{0, points_.empty() ? 0 : Distance(points_.front(), point)};
  for (std::size_t i = 0; i + 1 < points_.size(); ++i) {
    const Vec2 d = points_[i + 1] - points_[i];
    const double span = Dot(d, d);
    const double f = span > 0 ? std::clamp(Dot(point - points_[i], d) / span, 0.0, 1.0) : 0;
    const double offset = Distance(points_[i] + d * f, point);
    // Strictly closer, so on a tie the smaller distance along the line wins.
    if (offset < best.offset) best = {along_[i] + f * (along_[i + 1] - along_[i]), offset};
  }
  return best;
}
