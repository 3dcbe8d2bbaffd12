/*
 * Strokes two kinds of light lines onto the radar context, turning each position into a pixel
 * after adding its bar's alignment offset. Lines with fewer than two points or a non-finite
 * coordinate are skipped whole. Pens are made per call or per line and deleted only once the
 * earlier pen is selected back.
 */
#include "scope/bar_overlays.h"

#include <cmath>
#include <string>
#include <vector>

#include "config/palette.h"
#include "platform/gdi/gdi.h"
#include "scope/bar_rules.h"
#include "scope/bar_shapes.h"
#include "scope/scope_screen.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/lvp.h"

namespace {

// An empty list passes, so callers test the size as well.
bool AllFinite(const std::vector<LatLon>& points) {
  for (const LatLon& p : points)
    if (!std::isfinite(p.lat) || !std::isfinite(p.lon)) return false;
  return true;
}

POINT ShiftedPixel(const ScopeScreen& screen, LatLon at, LatLon offset) {
  return ToScreenPixel(screen, LatLon{at.lat + offset.lat, at.lon + offset.lon});
}

}  // namespace

void DrawRelRows(ScopeScreen& screen, HDC dc, const AlignmentOffsets& offsets) {
  const COLORREF colour = GetLitColour(screen.paletteCopy, screen.barStyleCopy, kKindRel, RGB(232, 60, 60));
  const HPEN pen = CreatePen(PS_SOLID, 2, colour);
  const HGDIOBJ old = SelectObject(dc, pen);
  for (const RelAnchor& anchor : screen.relAnchorCopy) {
    if (!anchor.lit || anchor.pts.size() < 2 || !AllFinite(anchor.pts)) continue;
    const LatLon offset = OffsetOf(offsets, anchor.airport, anchor.id);
    const POINT first = ShiftedPixel(screen, anchor.pts[0], offset);
    MoveToEx(dc, first.x, first.y, nullptr);
    for (std::size_t i = 1; i < anchor.pts.size(); ++i) {
      const POINT p = ShiftedPixel(screen, anchor.pts[i], offset);
      LineTo(dc, p.x, p.y);
    }
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

void DrawLeadOnIndicators(ScopeScreen& screen, HDC dc, const AlignmentOffsets& offsets,
                          const std::map<std::string, LeadOnMiniWindow>& miniWindows,
                          const LightStateSnapshot& snapshot) {
  const HGDIOBJ oldFont = SelectObject(dc, screen.fontNormal13);
  SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, RGB(0, 0, 0));
  std::string previous;
  int level = 0;
  for (const LeadOnLine& line : screen.leadOnLineCopy) {
    if (line.lights.size() < 2) continue;
    const std::string key = MakeCompositeKey(line.airport, line.bar);
    if (key != previous) {
      previous = key;
      level = 0;
    }
    // Counting relies on a bar's lines lying side by side in the copy. It comes before the window
    // and coordinate tests, so a line skipped by those still uses up its number: if the first of
    // three has a bad coordinate, the others keep 2 and 3.
    ++level;
    if (miniWindows.count(key) == 0) continue;
    const std::vector<LatLon>& points = EffectiveLinePoints(line);
    if (points.size() < 2 || !AllFinite(points)) continue;

    const COLORREF colour = LevelColour(level);
    const bool lit = line.evalOn;
    const int n = static_cast<int>(points.size());
    // Progress counts only from 1 to n - 1 on a lit line; otherwise 0 means nothing is passed.
    const int passed = lit && line.evalCode > 0 && line.evalCode < n ? line.evalCode : 0;
    // The value n stands for not blocked, since the loop below never reaches it.
    const int blockedFrom =
        lit ? BarGeometry(line, screen.barCopy, IsLvpOnInSnapshot(snapshot, line.airport), true) : n;
    const HPEN main = CreatePen(PS_SOLID, lit ? 3 : 1, lit ? colour : DimColour(colour, 55));
    const HPEN dim = passed > 0 || blockedFrom < n ? CreatePen(PS_SOLID, 1, DimColour(colour, 45)) : nullptr;
    const LatLon offset = line.displayLights.empty() ? OffsetOf(offsets, line.airport, line.bar) : LatLon{};

    // A line already behind another red bar from its first light has no
    // bright part: dim from the start.
    const HGDIOBJ oldPen = SelectObject(dc, passed > 0 || blockedFrom == 0 ? dim : main);
    POINT p{0, 0};
    for (int i = 0; i < n; ++i) {
      p = ShiftedPixel(screen, points[static_cast<std::size_t>(i)], offset);
      // The pen changes before the segment ending at blockedFrom, but after the one ending at
      // passed. With n = 6, passed = 2 and blockedFrom = 5, segments 0-1 and 1-2 are dim, 2-3 and
      // 3-4 bright, and 4-5 dim.
      if (dim && blockedFrom > 0 && i == blockedFrom) SelectObject(dc, dim);
      if (i == 0) {
        MoveToEx(dc, p.x, p.y, nullptr);
      } else {
        LineTo(dc, p.x, p.y);
      }
      if (passed > 0 && i == passed) SelectObject(dc, main);
    }
    SelectObject(dc, oldPen);
    DeleteObject(main);
    if (dim) DeleteObject(dim);

    const std::string number = std::to_string(level);
    SetTextColor(dc, lit ? colour : DimColour(colour, 75));
    // Here p still holds the last point, so the number stands at the line's end.
    TextOutA(dc, p.x + 5, p.y - 15, number.c_str(), static_cast<int>(number.size()));
  }
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
}
