/*
 * Draws the three small IHP dots beside a stop bar. DrawIhpDots projects three positions along the
 * bar to pixels, spaces the dots around the middle one and shifts them towards the bar's face by
 * an amount that clears the bar's own shape. BarShapeHalfWidth supplies that reach for each style
 * and must follow any change to the shapes' sizes, or the dots would touch them. ChooseDotColours
 * picks fill and rim from the palette.
 */
#include "scope/ihp_dots.h"

#include <algorithm>
#include <cmath>

#include "config/palette.h"
#include "config/settings.h"
#include "platform/gdi/gdi.h"
#include "scope/bar_rules.h"
#include "scope/bar_shapes.h"
#include "scope/scope_screen.h"
#include "scope/screen_copies.h"
#include "scope/stroke_geometry.h"

namespace {

struct DotColours {
  COLORREF fill = 0;
  COLORREF outline = 0;
};

// The shared ihpOn and ihpOff entries themselves: the dots do not take the
// otherOn/otherOff fallback of the bar colours.
DotColours ChooseDotColours(const LightPalette& palette, const BarLook& bar) {
  // The common entries are stored from kFirstCommonKind on, so the kind is turned into an index by
  // subtracting it.
  const PaletteEntry& on = palette.commonEntries[kKindIhpOn - kFirstCommonKind];
  const PaletteEntry& off = palette.commonEntries[kKindIhpOff - kFirstCommonKind];
  const PaletteEntry& shown = bar.ihpLit ? on : off;
  const int brightness = shown.hasBrightness ? shown.brightness : 100;
  DotColours colours;
  if (bar.ihpLit) {
    colours.fill = on.hasColour ? RGB(on.red, on.green, on.blue) : RGB(255, 184, 28);
    colours.outline = colours.fill;
  } else if (off.hasColour) {
    colours.fill = RGB(off.red, off.green, off.blue);
    // Raises a channel by two thirds, capped at 255: 120 becomes 200, while 180 would become 300
    // and is cut to 255. RGB keeps only the low byte, so without the cap the rim could turn
    // darker.
    auto lighter = [](int channel) { return std::min(255, channel * 5 / 3); };
    colours.outline = RGB(lighter(off.red), lighter(off.green), lighter(off.blue));
  } else {
    colours.fill = RGB(84, 72, 40);
    colours.outline = RGB(140, 118, 60);
  }
  colours.fill = DimApronColour(colours.fill, brightness, bar.apron, bar.lit);
  colours.outline = DimApronColour(colours.outline, brightness, bar.apron, bar.lit);
  return colours;
}

}  // namespace

// Widths depend on apron and own claim because claimed bars are drawn thicker. Line styles return
// half the pen width; the Scandinavian and Belgian ones add half a stroke to a scaled offset of
// 6.8, so at scale 1 an own Scandinavian bar adds 8 / 2 = 4 px to the rounded 6.8.
int BarShapeHalfWidth(const BarLook& bar, int style) {
  const bool apron = bar.apron;
  const bool mine = bar.mine;
  switch (style) {
    case kStyleLine: return BarPenWidth(apron ? 2 : (mine ? 5 : 3)) / 2;
    case kStyleCircle: return BarPenWidth(apron ? (mine ? 4 : 3) : (mine ? 6 : 4));
    case kStyleScandinavian:
      return RoundPixel(BarScale() * 6.8) + std::max(1, RoundPixel(BarScale() * (apron ? 4 : (mine ? 8 : 5)))) / 2;
    case kStyleBelgian:
      return RoundPixel(BarScale() * 6.8) + std::max(1, RoundPixel(BarScale() * (apron ? 5 : (mine ? 10 : 7)))) / 2;
    case kStyleHungarian:
    case kStyleSaab: return BarPenWidth(apron ? 2 : (mine ? 4 : 3)) / 2;
    default: return RoundPixel(BarPenWidth(apron ? (mine ? 4 : 3) : (mine ? 6 : 4)) * 1.7);
  }
}

void DrawIhpDots(ScopeScreen& screen, HDC dc, const std::vector<LatLon>& points, const BarLook& bar,
                 int style) {
  const std::vector<StrokePosition> positions = DrawParallelStrokes(points, 3, 1.5, 0.5);
  if (positions.size() != 3) return;
  const POINT p0 = ToScreenPixel(screen, positions[0].at);
  const POINT p1 = ToScreenPixel(screen, positions[1].at);
  const POINT p2 = ToScreenPixel(screen, positions[2].at);

  const double spanX = double(p2.x) - p0.x;
  const double spanY = double(p2.y) - p0.y;
  const double span = std::hypot(spanX, spanY);
  // When zoomed far out the ends fall on nearly the same pixel; dividing by such a span would give
  // no usable direction, so the bar's own one is taken.
  const PixelVector a = span > 0.5 ? PixelVector{spanX / span, spanY / span} : bar.along;
  const int d = std::max(1, RoundPixel(BarScale() * SizeStepFactor(ihpSize.load()) * 4));
  // Half the span, but never less than the dot's size plus 2 px: with d 4 and a span of 6 the
  // spacing is 6 and not 3, so the dots do not run together.
  const double spacing = std::max(span / 2, double(d) + 2);
  // Gap, reach of the bar's shape and dot radius added up, measured from the bar's line to the
  // dot's centre.
  const int distance = std::max(1, RoundPixel(BarScale() * 2)) + BarShapeHalfWidth(bar, style) + d / 2;

  const DotColours colours = ChooseDotColours(screen.paletteCopy, bar);
  // From the screen's caches: the same few colours come back bar after bar.
  const HGDIOBJ oldPen = SelectObject(dc, GetSolidPen(screen, colours.outline, 1));
  const HGDIOBJ oldBrush = SelectObject(dc, GetSolidBrush(screen, colours.fill));
  for (const int sign : {+1, -1}) {
    // The second pass mirrors the dots to the far side, for bidirectional bars only.
    if (sign < 0 && !bar.bidi) break;
    for (int i = -1; i <= 1; ++i) {
      const int cx = RoundPixel(p1.x + i * spacing * a.x + sign * distance * bar.face.x);
      const int cy = RoundPixel(p1.y + i * spacing * a.y + sign * distance * bar.face.y);
      // The far edge is the near edge plus d, not the centre plus d / 2, which for an odd d would
      // lose a pixel: d 5 gives cx - 2 to cx + 3.
      Ellipse(dc, cx - d / 2, cy - d / 2, cx - d / 2 + d, cy - d / 2 + d);
    }
  }
  // Pen and brush belong to the screen's caches, so they are only deselected here, not deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
}
