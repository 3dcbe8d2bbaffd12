/*
 * Works out where a lead-on mini window stands and how points on the ground become pixels in its
 * map. Positions are treated as flat east and north offsets from the bar's centre, scaled and then
 * turned with the screen. ProjectAroundBar prepares the projection, which Project and InBox only
 * read. PlaceMiniWindow depends on the order of calls, because each window avoids the rectangles
 * that earlier calls left in the list.
 */
#include "scope/mini_window_layout.h"

#include <algorithm>
#include <cmath>

#include "state/geometry.h"

namespace {

constexpr double kLeastExtentMetres = 60.0;
constexpr double kMostExtentMetres = 220.0;
constexpr double kExtentMargin = 1.15;
// Half the map's smaller side (210 by 164 px) less a margin, in pixels.
constexpr double kMapHalfPixels = std::min(210, 164) / 2.0 - 8.0;
constexpr int kHomeDistance = 16;
constexpr int kEdgeMargin = 2;
constexpr int kStackGap = 6;
// Must not be less than kStackGap, or a window moved down would still count as touching the one
// above.
constexpr int kStackBelow = 8;
constexpr int kHitMargin = 6;

// A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is half as long
// as a degree of latitude.
double MetresPerDegreeLon(double lat) { return std::cos(lat * kPiP1 / 180.0) * kMetresPerDegree; }

}  // namespace

ScreenTurn TurnFromNorthStep(POINT at, POINT north) {
  const double dx = static_cast<double>(north.x) - at.x;
  const double dy = static_cast<double>(north.y) - at.y;
  if (std::fabs(dx) < 1e-6 && std::fabs(dy) < 1e-6) return ScreenTurn{};
  // Screen y grows downwards, hence -dy. A step of (0, -10) gives angle 0; (10, 0), north to the
  // right, gives 90 degrees, so cos 0 and sin 1.
  const double theta = std::atan2(dx, -dy);
  return ScreenTurn{std::cos(theta), std::sin(theta)};
}

POINT MiniWindowProjection::Project(LatLon point) const {
  const double e = (point.lon - centre.lon) * metresPerDegreeLon * pixelsPerMetre;
  const double n = (point.lat - centre.lat) * kMetresPerDegree * pixelsPerMetre;
  // Unturned this is x = e and y = -n. With cos 0 and sin 1 a point 10 px north lands 10 px right
  // of the origin.
  return POINT{static_cast<LONG>(std::lround(e * turn.cos + n * turn.sin)) + origin.x,
               static_cast<LONG>(std::lround(e * turn.sin - n * turn.cos)) + origin.y};
}

bool MiniWindowProjection::InBox(LatLon point) const {
  const double e = (point.lon - centre.lon) * metresPerDegreeLon;
  const double n = (point.lat - centre.lat) * kMetresPerDegree;
  // Compared before any turn, so the box turns with the map. Points on its edge are inside.
  return std::fabs(e) <= halfBoxMetres && std::fabs(n) <= halfBoxMetres;
}

MiniWindowProjection ProjectAroundBar(const std::vector<LatLon>& barPoints,
                                      const std::vector<std::vector<LatLon>>& linePoints, ScreenTurn turn,
                                      POINT corner) {
  MiniWindowProjection view;
  for (const LatLon& p : barPoints) {
    view.centre.lat += p.lat;
    view.centre.lon += p.lon;
  }
  if (!barPoints.empty()) {
    view.centre.lat /= static_cast<double>(barPoints.size());
    view.centre.lon /= static_cast<double>(barPoints.size());
  }
  // Has to be set before the first call of reach, which reads it.
  view.metresPerDegreeLon = MetresPerDegreeLon(view.centre.lat);
  auto reach = [&](const LatLon& p) {
    return std::max(std::fabs(p.lat - view.centre.lat) * kMetresPerDegree,
                    std::fabs(p.lon - view.centre.lon) * view.metresPerDegreeLon);
  };
  double extent = kLeastExtentMetres;
  for (const LatLon& p : barPoints) extent = std::max(extent, reach(p));
  for (const std::vector<LatLon>& line : linePoints)
    for (const LatLon& p : line)
      // A light far down the line would shrink the view around the bar.
      if (const double d = reach(p); d <= kMostExtentMetres) extent = std::max(extent, d);
  // The cap is for bar points, which are not filtered above: a reach of 300 m counts as 220 and
  // gives 253 m. The least is 60 * 1.15 = 69 m, at 74 / 69 or about 1.07 px per metre, so the
  // division below never meets zero.
  view.halfBoxMetres = std::min(extent, kMostExtentMetres) * kExtentMargin;
  view.pixelsPerMetre = kMapHalfPixels / view.halfBoxMetres;
  view.turn = turn;
  view.origin = POINT{corner.x + kMiniMapCentre.x, corner.y + kMiniMapCentre.y};
  return view;
}

std::vector<LatLon> MiniLinePoints(const LeadOnLine& line, LatLon offset) {
  // Adjusted lights are used without the offset; authored ones are shifted in a copy, leaving the
  // line as it was.
  if (!line.displayLights.empty()) return line.displayLights;
  std::vector<LatLon> points = line.lights;
  for (LatLon& p : points) {
    p.lat += offset.lat;
    p.lon += offset.lon;
  }
  return points;
}

POINT MiniWindowHome(POINT anchor) { return POINT{anchor.x + kHomeDistance, anchor.y + kHomeDistance}; }

POINT PlaceMiniWindow(const RECT& area, POINT anchor, POINT offset, std::vector<RECT>& placed) {
  const POINT home = MiniWindowHome(anchor);
  const LONG lowestTop = area.bottom - (kMiniWindowHeight + kEdgeMargin);
  const LONG left = std::max<LONG>(area.left + kEdgeMargin,
                                   std::min<LONG>(area.right - (kMiniWindowWidth + kEdgeMargin), home.x + offset.x));
  LONG top = std::max<LONG>(area.top + kEdgeMargin, std::min<LONG>(lowestTop, home.y + offset.y));
  // A drag that ends exactly at (0, 0) counts as none, and the window stacks again.
  const bool byHand = offset.x != 0 || offset.y != 0;
  if (!byHand) {
    // With room enough, two windows anchored at (100, 100) both start at (116, 116); the first
    // reaches down to 306, so the second moves to 306 + 8 = 314. Later rectangles are compared
    // with the moved top.
    for (const RECT& r : placed) {
      if (left < r.right + kStackGap && left + kMiniWindowWidth > r.left - kStackGap && top < r.bottom + kStackGap &&
          top + kMiniWindowHeight > r.top - kStackGap)
        top = std::max<LONG>(area.top + kEdgeMargin, std::min<LONG>(r.bottom + kStackBelow, lowestTop));
    }
  }
  // Windows placed by hand join too, so that later ones stack around them.
  placed.push_back(RECT{left, top, left + kMiniWindowWidth, top + kMiniWindowHeight});
  return POINT{left, top};
}

// A corner at x 100 puts the map at 101 to 309. A line from 90 to 120 gives 101 to 126; one ending
// at 50 gives a right of 56, below the left of 101, and so is empty.
RECT MiniLineHitArea(POINT corner, const RECT& bounds) {
  return RECT{std::max<LONG>(corner.x + kMiniMapArea.left, bounds.left - kHitMargin),
              std::max<LONG>(corner.y + kMiniMapArea.top, bounds.top - kHitMargin),
              std::min<LONG>(bounds.right + kHitMargin, corner.x + kMiniMapArea.right),
              std::min<LONG>(bounds.bottom + kHitMargin, corner.y + kMiniMapArea.bottom)};
}
