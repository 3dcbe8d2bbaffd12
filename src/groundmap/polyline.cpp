#include "groundmap/polyline.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "state/geometry.h"

namespace {

constexpr double kSimplifyTolerance = 0.5;  // metres

// The offset of p[j] from the chord p[i]..p[k] (from p[i] when the chord has
// no length), its length by the hypotenuse being the distance.
struct Offset {
  double x, y;
};

inline Offset OffsetFromChord(const std::vector<LocalPoint>& p, std::size_t i, std::size_t j, double dx, double dy,
                              double lengthSquared) {
  const double ax = p[j].x - p[i].x;
  const double ay = p[j].y - p[i].y;
  if (lengthSquared < 1e-12) return {ax, ay};
  double t = (ax * dx + ay * dy) / lengthSquared;
  t = t > 1.0 ? 1.0 : t;
  t = t < 0.0 ? 0.0 : t;
  return {ax - t * dx, ay - t * dy};
}

// Two squared offsets this close may order their hypotenuses either way.
constexpr double kTieMargin = 1e-12;

}  // namespace

std::vector<bool> SimplifyPolyline(const std::vector<LocalPoint>& p, double tolerance,
                                   const std::atomic<bool>* stop) {
  const std::size_t n = p.size();
  std::vector<bool> keep(n, false);
  if (n < 3) {
    keep.assign(n, true);
    return keep;
  }
  keep[0] = keep[n - 1] = true;
  const double toleranceSquared = tolerance * tolerance;
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  stack.emplace_back(0, n - 1);
  while (!stack.empty()) {
    if (stop && stop->load(std::memory_order_relaxed)) break;
    const auto [i, k] = stack.back();
    stack.pop_back();
    if (k - i < 2) continue;
    const double dx = p[k].x - p[i].x;
    const double dy = p[k].y - p[i].y;
    const double lengthSquared = dx * dx + dy * dy;
    // The farthest point by squared offsets, which need no square root. The
    // hypotenuse is taken only where rounding could tell otherwise: when the
    // runner-up is about as far, or the farthest is about the tolerance.
    double best = -1, second = -1;
    std::size_t m = i + 1;
    for (std::size_t j = i + 1; j < k; ++j) {
      const Offset o = OffsetFromChord(p, i, j, dx, dy, lengthSquared);
      const double squared = o.x * o.x + o.y * o.y;
      if (squared > best) {
        second = best;
        best = squared;
        m = j;
      } else {
        second = std::max(second, squared);
      }
    }
    bool beyond;
    if (best < toleranceSquared * (1 - kTieMargin)) {
      beyond = false;  // whichever is farthest, it stays within the tolerance
    } else if (second >= best * (1 - kTieMargin)) {
      // A near tie: the first point of the largest hypotenuse wins.
      double farthest = -1;
      for (std::size_t j = i + 1; j < k; ++j) {
        const Offset o = OffsetFromChord(p, i, j, dx, dy, lengthSquared);
        if (o.x * o.x + o.y * o.y < best * (1 - kTieMargin)) continue;
        const double dist = std::hypot(o.x, o.y);
        if (dist > farthest) {
          farthest = dist;
          m = j;
        }
      }
      beyond = farthest > tolerance;
    } else if (best > toleranceSquared * (1 + kTieMargin)) {
      beyond = true;
    } else {
      // About the tolerance itself: the hypotenuse decides.
      const Offset o = OffsetFromChord(p, i, m, dx, dy, lengthSquared);
      beyond = std::hypot(o.x, o.y) > tolerance;
    }
    if (beyond) {
      keep[m] = true;
      stack.emplace_back(i, m);
      stack.emplace_back(m, k);
    }
  }
  return keep;
}

double RoundToMicro(double value) { return std::round(value * 1e6) / 1e6; }

double MetresPerDegreeLongitude(double lat0) { return std::cos(lat0 * kPiP2 / 180.0) * kMetresPerDegree; }

nlohmann::json EncodePolylinePoints(const std::vector<LatLon>& points, double lat0, double lon0,
                                    const std::atomic<bool>* stop) {
  const double eastScale = MetresPerDegreeLongitude(lat0);
  std::vector<LocalPoint> local;
  local.reserve(points.size());
  for (const LatLon& point : points)
    local.push_back({(point.lon - lon0) * eastScale, (point.lat - lat0) * kMetresPerDegree});
  const std::vector<bool> keep = SimplifyPolyline(local, kSimplifyTolerance, stop);
  nlohmann::json out = nlohmann::json::array();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (keep[i]) out.push_back({RoundToMicro(points[i].lat), RoundToMicro(points[i].lon)});
  }
  return out;
}
