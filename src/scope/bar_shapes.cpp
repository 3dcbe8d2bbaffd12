#include "scope/bar_shapes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "config/palette.h"
#include "platform/gdi/gdi.h"
#include "scope/bar_rules.h"
#include "scope/scope_screen.h"
#include "scope/screen_copies.h"
#include "scope/stroke_geometry.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kMostLightSteps = 20000.0;

// cos and sin of i * pi / 12 for i = 0..12: the half circles of a light.
struct HalfCircle {
  std::array<double, 13> cos{};
  std::array<double, 13> sin{};
  HalfCircle() {
    for (int i = 0; i <= 12; ++i) {
      cos[i] = std::cos(i * kPi / 12);
      sin[i] = std::sin(i * kPi / 12);
    }
  }
};
const HalfCircle kHalfCircle;

// The light radius of the circle and triangle styles.
int LightRadius(const BarLook& bar) {
  return BarPenWidth(bar.apron ? (bar.mine ? 4 : 3) : (bar.mine ? 6 : 4));
}

// The two half circles of a round light around (0, 0): the face half toward
// the face side, the back half away from it. The same for every light of a
// bar, so they are made once per bar and moved to each light.
struct HalfCircles {
  POINT face[13];
  POINT back[13];
};

HalfCircles MakeHalfCircles(int r, const BarLook& bar) {
  HalfCircles halves;
  const PixelVector u = bar.along;
  const PixelVector f = bar.face;
  for (int i = 0; i <= 12; ++i) {
    const double c = kHalfCircle.cos[i];
    const double s = kHalfCircle.sin[i];
    halves.face[i] = POINT{RoundPixel((c * u.x + s * f.x) * r), RoundPixel((c * u.y + s * f.y) * r)};
    halves.back[i] = POINT{RoundPixel((c * u.x - s * f.x) * r), RoundPixel((c * u.y - s * f.y) * r)};
  }
  return halves;
}

// One half of a light at `at`.
void DrawHalf(HDC dc, POINT at, const POINT (&half)[13]) {
  POINT points[13];
  for (int i = 0; i <= 12; ++i) points[i] = POINT{at.x + half[i].x, at.y + half[i].y};
  Polygon(dc, points, 13);
}

void DrawOutline(HDC dc, POINT at, int r) { Ellipse(dc, at.x - r, at.y - r, at.x + r, at.y + r); }

// One round light: the back half in `back`, the face half in the bar's
// colour, outlined. Leaves the outline pen and the null brush selected.
void DrawCircleLight(ScopeScreen& screen, HDC dc, POINT at, int r, const HalfCircles& halves, HGDIOBJ nullPen,
                     HGDIOBJ nullBrush, HBRUSH back, HBRUSH front) {
  SelectObject(dc, nullPen);
  SelectObject(dc, back);
  DrawHalf(dc, at, halves.back);
  SelectObject(dc, front);
  DrawHalf(dc, at, halves.face);
  SelectObject(dc, screen.outlinePen);
  SelectObject(dc, nullBrush);
  DrawOutline(dc, at, r);
}

// Whether no two lights share a pixel. Every pixel of a light lies within
// r + 0.71 px of its centre (the corners of its halves are rounded to
// whole pixels; its outline is the ring inside its box), so lights more
// than 2r + 1.42 px apart cannot meet. Lights a step apart along a straight
// bar always are; a sharp bend can bring two closer. Long rows are not
// checked.
bool LightsApart(const std::vector<POINT>& lights, int r) {
  constexpr std::size_t kMostChecked = 64;
  if (lights.size() > kMostChecked) return false;
  const double reach = 2.0 * r + std::sqrt(2.0);
  for (std::size_t i = 0; i < lights.size(); ++i) {
    for (std::size_t j = i + 1; j < lights.size(); ++j) {
      const double dx = double(lights[j].x) - lights[i].x;
      const double dy = double(lights[j].y) - lights[i].y;
      if (dx * dx + dy * dy <= reach * reach) return false;
    }
  }
  return true;
}

// One triangular light pointing to the face side (sign +1) or away (-1), in
// the selected outline pen and brush.
void DrawTriangleLight(HDC dc, POINT at, int r, int sign, const BarLook& bar) {
  const PixelVector f = bar.face;
  const double h = 1.7 * r;
  const POINT corners[3] = {POINT{at.x + RoundPixel(r * f.y), at.y + RoundPixel(-r * f.x)},
                            POINT{at.x + RoundPixel(-r * f.y), at.y + RoundPixel(r * f.x)},
                            POINT{at.x + RoundPixel(sign * h * f.x), at.y + RoundPixel(sign * h * f.y)}};
  Polygon(dc, corners, 3);
}

}  // namespace

POINT ToScreenPixel(const ScopeScreen& screen, LatLon at) {
  RevaDiridPlugIn::CPosition position;
  position.m_Latitude = at.lat;
  position.m_Longitude = at.lon;
  return screen.ConvertCoordFromPositionToPixel(position);
}

double PolylineLength(const std::vector<POINT>& points) {
  double length = 0.0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    length += std::hypot(double(points[i + 1].x) - points[i].x, double(points[i + 1].y) - points[i].y);
  return length;
}

PixelVector FaceOnScreen(POINT middle, POINT ahead) {
  const double x = double(ahead.x) - middle.x;
  const double y = double(ahead.y) - middle.y;
  const double length = std::hypot(x, y);
  if (!(length > 0.5)) return PixelVector{0.0, -1.0};
  return PixelVector{x / length, y / length};
}

std::vector<POINT> LightPositions(const std::vector<POINT>& pixels, double step) {
  const double length = PolylineLength(pixels);
  const double steps = std::floor(length / step);
  const double start = (length - steps * step) / 2;
  const int last = static_cast<int>(std::min(steps, kMostLightSteps));
  std::vector<POINT> positions;
  positions.reserve(static_cast<std::size_t>(last) + 1);
  PolylineWalker walker(pixels);
  for (int k = 0; k <= last; ++k) positions.push_back(walker.At(start + k * step));
  return positions;
}

void StrokeBarPolyline(HDC dc, const POINT* points, int count, COLORREF colour, int width) {
  const LOGBRUSH brush{BS_SOLID, colour, 0};
  const HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                                static_cast<DWORD>(width), &brush, 0, nullptr);
  const HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, points, count);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void DrawLineBar(HDC dc, const BarLook& bar) {
  StrokeBarPolyline(dc, bar.pixels.data(), static_cast<int>(bar.pixels.size()), bar.colour,
                    BarPenWidth(bar.apron ? 2 : (bar.mine ? 5 : 3)));
}

void DrawCircleBar(ScopeScreen& screen, HDC dc, const BarLook& bar) {
  const int r = LightRadius(bar);
  const COLORREF backColour =
      bar.bidi ? bar.colour
               : DimApronColour(bar.mine ? RGB(235, 235, 238) : RGB(120, 124, 130), bar.brightness, bar.apron, bar.lit);
  const HBRUSH back = GetSolidBrush(screen, backColour);
  const HBRUSH front = GetSolidBrush(screen, bar.colour);
  const HalfCircles halves = MakeHalfCircles(r, bar);
  const HGDIOBJ nullPen = GetStockObject(NULL_PEN);
  const HGDIOBJ nullBrush = GetStockObject(NULL_BRUSH);
  const HGDIOBJ oldPen = SelectObject(dc, nullPen);
  const HGDIOBJ oldBrush = SelectObject(dc, back);
  const std::vector<POINT> lights = LightPositions(bar.pixels, 2.0 * r + 3);
  if (LightsApart(lights, r)) {
    // Apart, the lights show the same drawn a layer at a time, each layer's
    // pen and brush selected once: every back half, every face half, every
    // outline. A select costs as much as a small shape.
    for (const POINT& at : lights) DrawHalf(dc, at, halves.back);
    SelectObject(dc, front);
    for (const POINT& at : lights) DrawHalf(dc, at, halves.face);
    SelectObject(dc, screen.outlinePen);
    SelectObject(dc, nullBrush);
    for (const POINT& at : lights) DrawOutline(dc, at, r);
  } else {
    for (const POINT& at : lights) DrawCircleLight(screen, dc, at, r, halves, nullPen, nullBrush, back, front);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

void DrawTriangleBar(ScopeScreen& screen, HDC dc, const BarLook& bar) {
  const int r = LightRadius(bar);
  const HGDIOBJ oldPen = SelectObject(dc, screen.outlinePen);
  const HGDIOBJ oldBrush = SelectObject(dc, GetSolidBrush(screen, bar.colour));
  for (const POINT& at : LightPositions(bar.pixels, 2.0 * r + 3)) {
    DrawTriangleLight(dc, at, r, +1, bar);
    if (bar.bidi) DrawTriangleLight(dc, at, r, -1, bar);
  }
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}

void DrawBarShape(ScopeScreen& screen, HDC dc, const BarLook& bar, int style) {
  switch (style) {
    case kStyleLine: DrawLineBar(dc, bar); break;
    case kStyleScandinavian:
    case kStyleBelgian: DrawBracketBar(screen, dc, bar, style); break;
    case kStyleHungarian:
    case kStyleSaab: DrawGlowBar(screen, dc, bar, style); break;
    case kStyleTriangle: DrawTriangleBar(screen, dc, bar); break;
    default: DrawCircleBar(screen, dc, bar); break;
  }
}
