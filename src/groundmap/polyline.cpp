#include "groundmap/polyline.h"

#include <cmath>
#include <utility>

#include "state/geometry.h"

namespace {

constexpr double kSimplifyTolerance = 0.5;  // metres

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
    double farthest = -1;
    std::size_t m = i;
    for (std::size_t j = i + 1; j < k; ++j) {
      const double ax = p[j].x - p[i].x;
      const double ay = p[j].y - p[i].y;
      double dist;
      if (lengthSquared < 1e-12) {
        dist = std::hypot(ax, ay);
      } else {
        double t = (ax * dx + ay * dy) / lengthSquared;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        dist = std::hypot(ax - t * dx, ay - t * dy);
      }
      if (dist > farthest) {
        farthest = dist;
        m = j;
      }
    }
    if (farthest > tolerance) {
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
