// The bracket styles (scandinavian, belgian): the middle 70 % of the bar with
// both ends bent round into short arms toward the face side (and the back
// of a bidirectional bar), stroked twice: a wide rim, then the light.
#include <cmath>
#include <vector>

#include "config/palette.h"
#include "platform/gdi/gdi.h"
#include "scope/bar_rules.h"
#include "scope/bar_shapes.h"
#include "scope/scope_screen.h"

// Named, so a unity build never meets another file's helpers of these names.
namespace bracket_geometry {

// Geometry stays in doubles and is rounded to pixels only when a point enters the outline, so
// rounding errors do not add up.
struct Vec {
  double x = 0.0;
  double y = 0.0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(double k, Vec a) { return {k * a.x, k * a.y}; }
double Length(Vec a) { return std::hypot(a.x, a.y); }
POINT Rounded(Vec a) { return POINT{RoundPixel(a.x), RoundPixel(a.y)}; }

// The points of the polyline from 0.15 to 0.85 of its length.
std::vector<Vec> MiddleOfBar(const std::vector<POINT>& pixels, double length) {
  const double from = 0.15 * length;
  const double to = 0.85 * length;
  std::vector<Vec> clip;
  double acc = 0.0;
  for (std::size_t i = 0; i + 1 < pixels.size(); ++i) {
    const Vec a{double(pixels[i].x), double(pixels[i].y)};
    const Vec b{double(pixels[i + 1].x), double(pixels[i + 1].y)};
    const double segment = Length(b - a);
    // Repeated points have no direction, and `at` would divide by their zero length.
    if (segment < 1e-6) continue;
    // Turns a distance `s` along the whole polyline into a point on this segment, which starts at
    // distance `acc`.
    auto at = [&](double s) { return a + ((s - acc) / segment) * (b - a); };
    // Keeps the segments that overlap the middle part. For points at 0, 100 and 200 the range is
    // 30 to 170: the first segment adds 30 and 100, the second adds 170, so inner corners survive
    // and none is added twice.
    if (acc + segment > from && acc < to) {
      if (clip.empty()) clip.push_back(at(std::max(from, acc)));
      clip.push_back(at(std::min(to, acc + segment)));
    }
    acc += segment;
  }
  return clip;
}

// Nine points of the quadratic curve p0 -> p1 -> p2 (control p1).
void AddCurve(std::vector<POINT>& out, Vec p0, Vec p1, Vec p2) {
  // Steps t from 0 to 1 in eighths, both ends included, so the curve meets its neighbours exactly.
  for (int i = 0; i <= 8; ++i) {
    const double t = i / 8.0;
    out.push_back(Rounded((1 - t) * (1 - t) * p0 + 2 * t * (1 - t) * p1 + t * t * p2));
  }
}

}  // namespace bracket_geometry

void DrawBracketBar(ScopeScreen& screen, HDC dc, const BarLook& bar, int style) {
  using namespace bracket_geometry;
  const double length = PolylineLength(bar.pixels);
  if (length < 2.0) return DrawLineBar(dc, bar);
  const std::vector<Vec> clip = MiddleOfBar(bar.pixels, length);
  if (clip.size() < 2) return DrawLineBar(dc, bar);

  const double middle = 0.7 * length;
  // The caps keep short bars in shape: both hooks together use at most 60 % of the middle part. At
  // scale 1 an own bar of length 100 that is not apron gets hook 2.5 and depth 5; at length 10 the
  // caps give 2.1 and 1.75.
  const double hook = std::min(0.3 * middle, BarScale() * (bar.apron ? 1.5 : (bar.mine ? 2.5 : 2.0)));
  const double depth = std::min(0.25 * middle, BarScale() * (bar.apron ? 3 : (bar.mine ? 5 : 4)));
  const double reach = depth + hook;
  const Vec q0 = clip.front();
  const Vec qn = clip.back();
  // Both directions point outward, away from the bar's middle, and come from the end segments
  // alone, so a bent bar gets arms that fit each end.
  const Vec start = q0 - clip[1];
  const Vec end = qn - clip[clip.size() - 2];
  // An end segment this short gives no dependable direction, and dividing by its length could blow
  // up; a plain line is drawn instead.
  if (Length(start) < 0.1 || Length(end) < 0.1) return DrawLineBar(dc, bar);
  const Vec u0 = (1.0 / Length(start)) * start;
  const Vec u1 = (1.0 / Length(end)) * end;

  const bool belgian = style == kStyleBelgian;
  const COLORREF light = DimApronColour(
      PickStateColour(screen.paletteCopy, screen.barStyleCopy, bar.state,
                      belgian ? RGB(224, 31, 31) : RGB(233, 68, 62), belgian ? RGB(44, 168, 76) : RGB(62, 66, 72),
                      belgian ? RGB(140, 140, 140) : RGB(122, 127, 134)),
      bar.brightness, bar.apron, bar.lit);
  const double scale = BarScale();
  auto widthOf = [scale](double n) { return std::max(1, RoundPixel(scale * n)); };

  // Each arm leans 65 degrees from the outward direction toward the face: about 0.42 outward and
  // 0.91 sideways.
  const double cos65 = std::cos(65.0 * 3.141592653589793 / 180.0);
  const double sin65 = std::sin(65.0 * 3.141592653589793 / 180.0);
  for (const int sign : {+1, -1}) {
    // The first pass draws the face side; only a bidirectional bar gets the second, with the face
    // direction reversed.
    if (sign < 0 && !bar.bidi) break;
    const Vec g{sign * bar.face.x, sign * bar.face.y};
    const Vec a0 = cos65 * u0 + sin65 * g;
    const Vec a1 = cos65 * u1 + sin65 * g;
    std::vector<POINT> outline;
    outline.reserve(clip.size() + 20);
    outline.push_back(Rounded(q0 + reach * a0));
    // The corner itself is only the control point: the curve leaves the arm `hook` before it and
    // joins the bar `hook` past it. The loop below therefore skips the first and last clip points,
    // which would bring the sharp corner back.
    AddCurve(outline, q0 + hook * a0, q0, q0 - hook * u0);
    for (std::size_t i = 1; i + 1 < clip.size(); ++i) outline.push_back(Rounded(clip[i]));
    AddCurve(outline, qn - hook * u1, qn, qn + hook * a1);
    outline.push_back(Rounded(qn + reach * a1));
    const int count = static_cast<int>(outline.size());

    if (belgian) {
      // The rim goes first, since the narrower light must lie on top. For an own bar at scale 1,
      // widths 10 and 6 leave 2 pixels of black on each side.
      StrokeBarPolyline(dc, outline.data(), count, RGB(0, 0, 0), widthOf(bar.apron ? 5 : (bar.mine ? 10 : 7)));
      StrokeBarPolyline(dc, outline.data(), count, light, widthOf(bar.apron ? 2 : (bar.mine ? 6 : 4)));
      continue;
    }
    const int wide = widthOf(bar.apron ? 4 : (bar.mine ? 8 : 5));
    const int narrow = widthOf(bar.apron ? 2 : 3);
    // The glow rim wins when `heldShown` is set as well. With neither, a single wide stroke in the
    // light's colour is drawn, without a rim.
    if (bar.glowGate) {
      StrokeBarPolyline(dc, outline.data(), count,
                        DimApronColour(RGB(242, 242, 240), bar.brightness, bar.apron, bar.lit), wide);
      StrokeBarPolyline(dc, outline.data(), count, light, narrow);
    } else if (bar.heldShown) {
      StrokeBarPolyline(dc, outline.data(), count, DimApronColour(RGB(26, 28, 31), bar.brightness, bar.apron, bar.lit),
                        wide);
      StrokeBarPolyline(dc, outline.data(), count, light, narrow);
    } else {
      StrokeBarPolyline(dc, outline.data(), count, light, wide);
    }
  }
}
