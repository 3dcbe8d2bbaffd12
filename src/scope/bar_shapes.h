// The shape of one visible stop bar in the chosen bar style: a plain line,
// a row of round or triangular lights, a bracket (scandinavian, belgian) or
// a glowing line (hungarian, saab). Drawn on the host thread into the radar
// screen's context from the screen's palette copy; every routine leaves the
// context's pen, brush and text settings as it found them.
#pragma once

#include <cmath>
#include <vector>

#include "platform/gdi/wintypes.h"
#include "state/records.h"

class ScopeScreen;

// The screen pixel of a position, as the host converts it.
POINT ToScreenPixel(const ScopeScreen& screen, LatLon at);

// A direction on the screen, in pixels.
struct PixelVector {
  double x = 0.0;
  double y = 0.0;
};

// One bar as the shapes draw it: its pixels and what the display rules made
// of it (scope/bar_rules.h).
struct BarLook {
  std::vector<POINT> pixels;  // at least two
  RECT box{0, 0, 0, 0};       // smallest and largest x and y, both inclusive
  PixelVector face{0.0, -1.0};  // unit vector toward the side the bar faces
  PixelVector along{1.0, 0.0};  // (-face.y, face.x)
  bool mine = false;
  bool apron = false;
  bool lit = false;
  bool ihpLit = false;  // IHP lights on, red off, not out of service
  bool heldShown = false;
  bool glowGate = false;  // no-entry or lit: the glow and the bracket's light rim show
  bool bidi = false;
  int state = 0;         // LightKind the rules chose
  int brightness = 100;  // the palette brightness of that kind
  COLORREF colour = 0;   // the state colour, dimmed
};

// To the nearest pixel, halves away from zero, as std::lround rounds, but
// without its library call: the light shapes round hundreds of values a
// refresh. The fraction left after cutting toward zero is exact.
inline int RoundPixel(double value) {
  if (!(value > -2147483648.0 && value < 2147483648.0)) return static_cast<int>(std::lround(value));
  const auto whole = static_cast<long long>(value);
  const double rest = value - static_cast<double>(whole);
  return static_cast<int>(rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole);
}

// Sum of the segment lengths, in pixels.
double PolylineLength(const std::vector<POINT>& points);

// The unit vector on the screen from `middle` toward `ahead` (both pixels of
// positions), or straight up when they lie within half a pixel.
PixelVector FaceOnScreen(POINT middle, POINT ahead);

// The shape of the style setting "barStyle" (not the clamped copy): 0 line,
// 2 and 3 bracket, 4 and 5 glow and line, 6 triangle, anything else circle.
void DrawBarShape(ScopeScreen& screen, HDC dc, const BarLook& bar, int style);

// The styles one by one.
void DrawLineBar(HDC dc, const BarLook& bar);
void DrawCircleBar(ScopeScreen& screen, HDC dc, const BarLook& bar);
void DrawTriangleBar(ScopeScreen& screen, HDC dc, const BarLook& bar);
// Scandinavian or belgian (`style`); a bar under 2 px, or whose middle has no
// direction, is drawn as a line.
void DrawBracketBar(ScopeScreen& screen, HDC dc, const BarLook& bar, int style);
// Hungarian or saab (`style`): the glow when the style's glow strength is
// above 0 and the bar is lit, no-entry or held, then the line. A glow box of
// more than 400000 pixels, or a bitmap that cannot be made, leaves the glow
// out.
void DrawGlowBar(ScopeScreen& screen, HDC dc, const BarLook& bar, int style);

// Strokes the points with a geometric pen of round ends and joins in
// `colour`, made for the stroke and deleted after it.
void StrokeBarPolyline(HDC dc, const POINT* points, int count, COLORREF colour, int width);

// Where the lights of the circle and triangle styles stand: n + 1 positions
// `step` pixels apart with equal margins, n = floor(length / step) limited to
// 20000 before it becomes an integer, so no zoom overflows it.
std::vector<POINT> LightPositions(const std::vector<POINT>& pixels, double step);
