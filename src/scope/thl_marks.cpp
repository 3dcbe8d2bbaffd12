// DrawThlLights: while a THL is red the controller sees two lines along the
// runway where its lights burn, a "THL <runway>" label beside the departure
// that holds, and an orange ring around the aircraft that makes the runway
// unsafe. A red the service refused is drawn as not lit: its lines thin,
// dashed and grey, its label "THL <runway> REFUSED", while the ring still
// shows the hazard the departure must be held for by voice. Drawn from the
// screen's copy of the THL engine's display records, below the host's
// aircraft and tags.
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

POINT PixelOf(ScopeScreen& screen, double lat, double lon) {
  RevaDiridPlugIn::CPosition position;
  position.m_Latitude = lat;
  position.m_Longitude = lon;
  return screen.ConvertCoordFromPositionToPixel(position);
}

// One light line, `offset` metres to the left of the centre line, from
// thlStart in 30 m steps up to `end` (the last step at or just short of it).
void DrawLightLine(ScopeScreen& screen, HDC dc, const AutomationRunway& r, double offset, double end) {
  std::vector<POINT> points;
  const double eastPerDegree = std::cos(r.thresholdLat * kDegToRad) * kMetresPerDegree;
  for (double t = thlEngine.thlStart; t <= end + 1.0; t += kPointStepM) {
    const double east = r.ux * t - r.uy * offset;
    const double north = r.uy * t + r.ux * offset;
    points.push_back(PixelOf(screen, r.thresholdLat + north / kMetresPerDegree, r.thresholdLon + east / eastPerDegree));
  }
  if (points.size() >= 2) Polyline(dc, points.data(), static_cast<int>(points.size()));
}

void DrawRing(HDC dc, POINT centre) {
  HPEN pen = CreatePen(PS_SOLID, 2, kRing);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Ellipse(dc, centre.x - 10, centre.y - 10, centre.x + 10, centre.y + 10);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void DrawLabel(ScopeScreen& screen, HDC dc, POINT at, const std::string& name, bool refused) {
  HGDIOBJ oldFont = SelectObject(dc, screen.fontBold14);
  const std::string text = "THL " + name + (refused ? " REFUSED" : "");
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  const RECT box{at.x + 4, at.y - 20, at.x + size.cx + 12, at.y + size.cy - 16};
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
  TextOutA(dc, at.x + 8, at.y - 18, text.c_str(), static_cast<int>(text.size()));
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

    if (record.hazardKnown) DrawRing(dc, PixelOf(screen, record.hazardPosition.lat, record.hazardPosition.lon));
    if (record.armedKnown) {
      DrawLabel(screen, dc, PixelOf(screen, record.armedPosition.lat, record.armedPosition.lon),
                record.runway.designator, refused);
    }
  }
}
