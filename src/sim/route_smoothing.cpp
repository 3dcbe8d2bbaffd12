/*
 * Rebuilds a route's line with arcs in place of its corners, then moves the distances stored in
 * the route to match. SmoothRoute walks the old points once, appending straight points or arc
 * chords to a new line, and at the same time feeds DistanceMap pairs of old and new distances.
 * Only when the new line is finished does it replace the old one and are sections, stops, marks,
 * nodes and the two single distances sent through the map.
 */
#include "sim/route_smoothing.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "sim/earth.h"

namespace {

constexpr double kLargestRadius = 80;
constexpr double kArcStepDeg = 3;
constexpr double kSharpestRoundedDeg = 150;

// A zero vector stays zero, so a repeated point causes no division by zero.
Vec2 Unit(Vec2 v) {
  const double n = Length(v);
  return n > 0 ? v * (1.0 / n) : Vec2{};
}

Vec2 Rotate(Vec2 v, double radians) {
  return {v.x * std::cos(radians) - v.y * std::sin(radians), v.x * std::sin(radians) + v.y * std::cos(radians)};
}

// Maps a distance along the old line to the new one, piecewise linearly
// between matching points.
class DistanceMap {
 public:
  // Old distances must strictly ascend, so a pair that does not advance is dropped. Two arcs that
  // meet halfway along a segment give such a pair, and keeping it would make the interpolation
  // divide by zero.
  void Add(double before, double after) {
    if (!pairs_.empty() && before <= pairs_.back().first) return;
    pairs_.push_back({before, after});
  }
  // Outside the known pairs the distance shifts by the nearest end's offset. Between (0, 0) and
  // (100, 90), 50 becomes 45.
  double operator()(double s) const {
    if (pairs_.empty()) return s;
    if (s <= pairs_.front().first) return pairs_.front().second + (s - pairs_.front().first);
    if (s >= pairs_.back().first) return pairs_.back().second + (s - pairs_.back().first);
    // The two returns above ensure that a pair exists on both sides of s.
    const auto it = std::upper_bound(pairs_.begin(), pairs_.end(), s,
                                     [](double v, const std::pair<double, double>& p) { return v < p.first; });
    const auto& [b0, a0] = *(it - 1);
    const auto& [b1, a1] = *it;
    return a0 + (a1 - a0) * (s - b0) / (b1 - b0);
  }

 private:
  std::vector<std::pair<double, double>> pairs_;
};

}  // namespace

void SmoothRoute(Route& route, double from) {
  // These refer into route.line, so the route's line must not be replaced before the loop and the
  // last Append are done.
  const std::vector<Vec2>& points = route.line.points();
  const std::vector<double>& along = route.line.along();
  const std::size_t n = points.size();
  if (n < 3) return;

  // The corner where a push-back ends: the aircraft stops there and goes
  // the other way.
  std::vector<double> sharp;
  for (std::size_t i = 0; i + 1 < route.sections.size(); ++i)
    if (route.sections[i].phase == Phase::kPush) sharp.push_back(route.sections[i + 1].start);

  PathLine line;
  DistanceMap map;
  line.Append(points[0]);
  map.Add(0, 0);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const Vec2 v = points[i];
    const Vec2 in = Unit(v - points[i - 1]), out = Unit(points[i + 1] - v);
    // The clamp keeps rounding from pushing the cosine beyond 1, where acos gives NaN.
    const double turn = std::acos(std::clamp(Dot(in, out), -1.0, 1.0));
    const double before = along[i] - along[i - 1], after = along[i + 1] - along[i];
    const bool keep = turn < Radians(0.5) || turn > Radians(kSharpestRoundedDeg) || along[i] < from + 0.5 ||
                      std::any_of(sharp.begin(), sharp.end(), [&](double s) { return std::abs(s - along[i]) < 0.5; });
    // An arc takes at most half of the shorter neighbouring segment, so arcs at both ends of a
    // segment cannot overlap. The next line also keeps it from reaching back before from.
    double tangent = keep ? 0 : std::min({before, after}) / 2;
    tangent = std::min(tangent, along[i] - from);
    const double half = std::tan(turn / 2);
    double radius = tangent > 0 ? tangent / half : 0;
    // An arc of radius r passes r * (1 / cos(turn / 2) - 1) from the corner. At 90 degrees the 2.5
    // m limit gives a radius of about 6 m; at 10 degrees it would give about 650 m, so the cap of
    // 80 applies.
    radius = std::min({radius, kCornerDeviation / (1 / std::cos(turn / 2) - 1), kLargestRadius});
    tangent = radius * half;
    // Kept corners arrive here with a tangent of 0 and are copied unchanged, as are arcs too short
    // to matter.
    if (tangent < 0.05) {
      line.Append(v);
      map.Add(along[i], line.length());
      continue;
    }
    const Vec2 start = v - in * tangent;
    line.Append(start);
    const double arcStart = line.length();
    map.Add(along[i] - tangent, arcStart);
    // The centre lies to the side the way turns to.
    const double side = Cross(in, out) > 0 ? 1 : -1;
    const Vec2 centre = start + Vec2{-in.y, in.x} * (side * radius);
    // Chords turn by at most 3 degrees: a turn of 40 degrees takes 14.
    const int steps = std::max(1, static_cast<int>(std::ceil(turn / Radians(kArcStepDeg))));
    for (int k = 1; k <= steps; ++k) line.Append(centre + Rotate(start - centre, side * turn * k / steps));
    // The old corner maps to the middle of the arc, so a stop placed on the corner stays in the
    // turn.
    map.Add(along[i], arcStart + radius * turn / 2);
    map.Add(along[i] + tangent, line.length());
  }
  line.Append(points[n - 1]);
  map.Add(along[n - 1], line.length());

  route.line = line;
  for (RouteSection& section : route.sections) section.start = map(section.start);
  for (RouteStop& stop : route.stops) stop.s = map(stop.s);
  for (RouteMark& mark : route.marks) mark.s = map(mark.s);
  for (auto& node : route.nodes) node.first = map(node.first);
  // Negative means the route has no such point, and must stay so.
  if (route.touchdown >= 0) route.touchdown = map(route.touchdown);
  if (route.lineUpHold >= 0) route.lineUpHold = map(route.lineUpHold);
  route.sections.front().start = 0;
}
