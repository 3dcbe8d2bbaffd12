// A line through points in a local frame, measured along its length: the
// centrelines aircraft follow.
#pragma once

#include <cstddef>
#include <vector>

#include "sim/local_frame.h"

class PathLine {
 public:
  PathLine() = default;
  explicit PathLine(const std::vector<Vec2>& points);

  // Adds a point at the end; one that repeats the last point is dropped.
  void Append(Vec2 point);
  // Adds every point of `other` after this line's last.
  void Extend(const PathLine& other);

  bool empty() const { return points_.empty(); }
  const std::vector<Vec2>& points() const { return points_; }
  // Distance along the line of each point.
  const std::vector<double>& along() const { return along_; }
  double length() const { return along_.empty() ? 0 : along_.back(); }

  // The point `s` metres along (clamped to the line).
  Vec2 PointAt(double s) const;
  // The unit direction of the segment holding `s` (the first or last
  // segment beyond the ends); (0, 0) for a line without length.
  Vec2 DirectionAt(double s) const;
  // The line up to `s` only.
  PathLine CutAt(double s) const;

  // Where the line passes closest to `point`: its distance along the line and
  // how far off the point lies.
  struct Nearest {
    double s = 0;
    double offset = 0;
  };
  Nearest Project(Vec2 point) const;

 private:
  // The index of the segment holding `s`: points i and i + 1.
  std::size_t SegmentAt(double s) const;

  std::vector<Vec2> points_;
  std::vector<double> along_;
};
