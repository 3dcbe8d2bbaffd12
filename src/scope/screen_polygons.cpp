/*
 * Finds which lead-on line of a bar was drawn nearest to a point, by comparing squared distances
 * to its segments.
 */
#include "scope/screen_polygons.h"

#include <algorithm>

int NearestDrawnLine(const std::vector<ScreenPolygon>& polygons, const std::string& barKey, POINT point,
                     int fallback) {
  double best = 1e18;  // squared pixels
  int line = fallback;
  const double px = point.x, py = point.y;
  for (const ScreenPolygon& polygon : polygons) {
    if (polygon.id != barKey || polygon.points.size() < 2) continue;
    for (std::size_t i = 0; i + 1 < polygon.points.size(); ++i) {
      const double ax = polygon.points[i].x, ay = polygon.points[i].y;
      const double dx = polygon.points[i + 1].x - ax, dy = polygon.points[i + 1].y - ay;
      const double length = dx * dx + dy * dy;
      // How far along the segment the nearest point lies, 0 to 1. From (0, 0) to (10, 0), the
      // point (15, 3) gives 1.5, cut to 1, and d = 25 + 9 = 34.
      const double t = length > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0.0;
      const double ex = ax + t * dx - px, ey = ay + t * dy - py;
      if (const double d = ex * ex + ey * ey; d < best) {
        best = d;
        line = polygon.kind - 1;
      }
    }
  }
  return line;
}
