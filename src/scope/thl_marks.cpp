// DrawThlLights: while a THL is red the controller sees two lines along the
// runway where its lights burn, a "THL <runway>" label beside the departure
// that holds, and an orange ring around the aircraft that makes the runway
// unsafe. A red the service refused is drawn as not lit: its lines thin,
// dashed and grey, its label "THL <runway> REFUSED", while the ring still
// shows the hazard the departure must be held for by voice. The label keeps
// clear of the departure's tag, the row and the ring (PlaceThlLabel). Drawn
// from the screen's copy of the THL engine's display records, below the
// host's aircraft and tags.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "config/palette.h"
#include "platform/gdi/gdi.h"
#include "scope/scope_marks.h"
#include "scope/scope_screen.h"
#include "state/keys.h"
#include "state/shared_state.h"

namespace {

constexpr double kMetresPerDegree = 111319.49079327357;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kLineOffsetM = 1.83;  // each line this far either side of the centre line
constexpr double kPointStepM = 30.0;
constexpr COLORREF kThlDefault = RGB(255, 40, 40);
constexpr COLORREF kRing = RGB(255, 150, 40);
constexpr COLORREF kLabelFill = RGB(18, 20, 26);
constexpr COLORREF kLabelFrame = RGB(255, 80, 80);
constexpr COLORREF kLabelText = RGB(255, 90, 90);
constexpr COLORREF kRefused = RGB(170, 170, 170);
// The label's box keeps this far from the departure's symbol, sideways and
// up or down, and its text this far inside the box.
constexpr int kLabelGapX = 8;
constexpr int kLabelGapY = 6;
constexpr int kLabelPadX = 4;
constexpr int kLabelPadY = 2;
constexpr int kRingRadius = 10;
// Room kept around the row and the ring.
constexpr int kLabelClearance = 2;

POINT PixelOf(ScopeScreen& screen, double lat, double lon) {
  RevaDiridPlugIn::CPosition position;
  position.m_Latitude = lat;
  position.m_Longitude = lon;
  return screen.ConvertCoordFromPositionToPixel(position);
}

// The pixel `along` metres down the runway, `offset` metres to the left of
// its centre line.
POINT RowPixel(ScopeScreen& screen, const AutomationRunway& r, double along, double offset) {
  const double eastPerDegree = std::cos(r.thresholdLat * kDegToRad) * kMetresPerDegree;
  const double east = r.ux * along - r.uy * offset;
  const double north = r.uy * along + r.ux * offset;
  return PixelOf(screen, r.thresholdLat + north / kMetresPerDegree, r.thresholdLon + east / eastPerDegree);
}

bool Inside(const RECT& box, const RECT& area) {
  return box.left >= area.left && box.top >= area.top && box.right <= area.right && box.bottom <= area.bottom;
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The segment from `a` to `b` passes through `box` (clipped as Liang and
// Barsky do).
bool Crosses(POINT a, POINT b, const RECT& box) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t0 = 0.0, t1 = 1.0;
  const double p[] = {-dx, dx, -dy, dy};
  const double q[] = {static_cast<double>(a.x - box.left), static_cast<double>(box.right - a.x),
                      static_cast<double>(a.y - box.top), static_cast<double>(box.bottom - a.y)};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0.0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

// One light line, `offset` metres to the left of the centre line, from
// thlStart in 30 m steps up to `end` (the last step at or just short of it).
void DrawLightLine(ScopeScreen& screen, HDC dc, const AutomationRunway& r, double offset, double end) {
  std::vector<POINT> points;
  for (double t = thlEngine.thlStart; t <= end + 1.0; t += kPointStepM) {
    points.push_back(RowPixel(screen, r, t, offset));
  }
  if (points.size() >= 2) Polyline(dc, points.data(), static_cast<int>(points.size()));
}

void DrawRing(HDC dc, POINT centre) {
  HPEN pen = CreatePen(PS_SOLID, 2, kRing);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, centre.x - kRingRadius, centre.y - kRingRadius, centre.x + kRingRadius, centre.y + kRingRadius);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// The label beside the departure at `at`, clear of the row from `rowStart`
// to `rowEnd` and of the hazard's ring.
void DrawLabel(ScopeScreen& screen, HDC dc, POINT at, const std::string& name, bool refused, POINT rowStart,
               POINT rowEnd, int rowHalfWidth, const POINT* hazard) {
  HGDIOBJ oldFont = SelectObject(dc, screen.fontBold14);
  const std::string text = "THL " + name + (refused ? " REFUSED" : "");
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  const SIZE boxSize{size.cx + 2 * kLabelPadX, size.cy + 2 * kLabelPadY};
  const POINT corner = PlaceThlLabel(at, boxSize, rowStart, rowEnd, rowHalfWidth, hazard, screen.GetRadarArea());
  const RECT box{corner.x, corner.y, corner.x + boxSize.cx, corner.y + boxSize.cy};
  HBRUSH fill = CreateSolidBrush(kLabelFill);
  FillRect(dc, &box, fill);
  HPEN frame = CreatePen(PS_SOLID, 1, refused ? kRefused : kLabelFrame);
  HGDIOBJ oldPen = SelectObject(dc, frame);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, box.left, box.top, box.right, box.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(frame);
  DeleteObject(fill);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, refused ? kRefused : kLabelText);
  TextOutA(dc, box.left + kLabelPadX, box.top + kLabelPadY, text.c_str(), static_cast<int>(text.size()));
  SelectObject(dc, oldFont);
}

}  // namespace

void DrawThlLights(ScopeScreen& screen, HDC dc) {
  const COLORREF colour = GetLitColour(screen.paletteCopy, screen.barStyleCopy, kKindThl, kThlDefault);
  for (const ThlRunway& record : screen.thlDisplayCopy) {
    if (!record.red) continue;
    double end = thlEngine.thlStart + thlEngine.thlLen;
    if (record.hazardDistance > 0.0) end = std::min(record.hazardDistance, end);
    if (thlEngine.thlStart >= end) continue;

    const bool refused =
        screen.thlRefusedCopy.count(MakeCompositeKey(record.runway.airport, record.runway.designator)) > 0;
    const LOGBRUSH brush{BS_SOLID, colour, 0};
    HPEN pen = refused ? CreatePen(PS_DASH, 1, kRefused) : ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, &brush, 0, nullptr);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    for (const double side : {-1.0, 1.0}) DrawLightLine(screen, dc, record.runway, side * kLineOffsetM, end);
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    POINT hazard{0, 0};
    if (record.hazardKnown) {
      hazard = PixelOf(screen, record.hazardPosition.lat, record.hazardPosition.lon);
      DrawRing(dc, hazard);
    }
    if (record.armedKnown) {
      const POINT rowStart = RowPixel(screen, record.runway, thlEngine.thlStart, 0.0);
      const POINT side = RowPixel(screen, record.runway, thlEngine.thlStart, kLineOffsetM);
      const int halfWidth = static_cast<int>(std::ceil(std::hypot(side.x - rowStart.x, side.y - rowStart.y))) + 2;
      DrawLabel(screen, dc, PixelOf(screen, record.armedPosition.lat, record.armedPosition.lon),
                record.runway.designator, refused, rowStart, RowPixel(screen, record.runway, end, 0.0), halfWidth,
                record.hazardKnown ? &hazard : nullptr);
    }
  }
}

POINT PlaceThlLabel(POINT departure, SIZE size, POINT rowStart, POINT rowEnd, int rowHalfWidth, const POINT* hazard,
                    RECT area) {
  const LONG left = departure.x - kLabelGapX - size.cx;
  const LONG right = departure.x + kLabelGapX;
  const LONG above = departure.y - kLabelGapY - size.cy;
  const LONG below = departure.y + kLabelGapY;
  const POINT places[] = {{left, above}, {left, below}, {right, below}};
  const auto box = [&](POINT p) { return RECT{p.x, p.y, p.x + size.cx, p.y + size.cy}; };
  const auto clear = [&](POINT p) {
    const RECT around = box(p);
    const LONG row = rowHalfWidth + kLabelClearance;
    if (Crosses(rowStart, rowEnd, RECT{around.left - row, around.top - row, around.right + row, around.bottom + row})) {
      return false;
    }
    if (!hazard) return true;
    const LONG ring = kRingRadius + kLabelClearance;
    return !Overlap(around, RECT{hazard->x - ring, hazard->y - ring, hazard->x + ring + 1, hazard->y + ring + 1});
  };
  for (const POINT& p : places)
    if (Inside(box(p), area) && clear(p)) return p;
  for (const POINT& p : places)
    if (Inside(box(p), area)) return p;
  return places[0];
}
