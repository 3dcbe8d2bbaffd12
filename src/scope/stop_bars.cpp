#include "scope/stop_bars.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "config/palette.h"
#include "config/settings.h"
#include "platform/gdi/gdi.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "scope/bar_overlays.h"
#include "scope/bar_rules.h"
#include "scope/bar_shapes.h"
#include "scope/bar_visibility.h"
#include "scope/ftg_overlay.h"
#include "scope/ihp_dots.h"
#include "scope/scope_screen.h"
#include "scope/screen_object_types.h"
#include "state/claims.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/light_status.h"
#include "state/lvp.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// barScaleBase is 1.0 between bars, however a bar's drawing ends.
class BarScaleScope {
 public:
  explicit BarScaleScope(double base) { barScaleBase = base; }
  ~BarScaleScope() { barScaleBase = 1.0; }
  BarScaleScope(const BarScaleScope&) = delete;
  BarScaleScope& operator=(const BarScaleScope&) = delete;
};

// Whether the view is narrow enough to draw the bars: the radar area's width
// along its middle row, in nautical miles, against the minimum zoom (0 or
// less: no limit). The width goes to the log once per screen.
bool WithinZoom(ScopeScreen& screen, std::int32_t minZoomNm) {
  const RECT area = screen.GetRadarArea();
  const LONG middle = (area.top + area.bottom) / 2;
  const RevaDiridPlugIn::CPosition left = screen.ConvertCoordFromPixelToPosition(POINT{area.left, middle});
  const RevaDiridPlugIn::CPosition right = screen.ConvertCoordFromPixelToPosition(POINT{area.right, middle});
  const double widthNm = left.DistanceTo(right);
  if (!screen.widthLogged) {
    screen.widthLogged = true;
    char line[96];
    std::snprintf(line, sizeof line, "screen width %.2f NM (minZoom %d)", widthNm, minZoomNm);
    WriteLogLine(line);
  }
  return minZoomNm < 1 || !(widthNm > minZoomNm);
}

bool HasRunway(const StopBar& bar, const char* runway) {
  return std::find(bar.runways.begin(), bar.runways.end(), runway) != bar.runways.end();
}

// Points that can be projected: at least two, all finite. Anything else is
// left undrawn rather than drawn from garbage.
bool Drawable(const std::vector<LatLon>& points) {
  if (points.size() < 2) return false;
  return std::all_of(points.begin(), points.end(),
                     [](const LatLon& p) { return std::isfinite(p.lat) && std::isfinite(p.lon); });
}

// The screen direction of the bar's "face" heading: from the middle of its
// points toward a point 0.0009 degrees ahead.
PixelVector FaceVector(const ScopeScreen& screen, const std::vector<LatLon>& points, double faceDeg) {
  LatLon middle;
  for (const LatLon& p : points) {
    middle.lat += p.lat;
    middle.lon += p.lon;
  }
  middle.lat /= static_cast<double>(points.size());
  middle.lon /= static_cast<double>(points.size());
  const double face = faceDeg * kPiP1 / 180.0;
  const double lonScale = std::max(std::cos(middle.lat * kPiP1 / 180.0), 0.2);
  const LatLon ahead{middle.lat + 0.0009 * std::cos(face), middle.lon + 0.0009 * std::sin(face) / lonScale};
  return FaceOnScreen(ToScreenPixel(screen, middle), ToScreenPixel(screen, ahead));
}

RECT GrownBox(const RECT& box) { return RECT{box.left - 6, box.top - 6, box.right + 6, box.bottom + 6}; }

// An out-of-service bar: dashed in the outage colour, no shape of its style.
void DrawInopBar(ScopeScreen& screen, HDC dc, const BarLook& look) {
  const COLORREF colour = DimApronColour(InopColour(screen), look.brightness, look.apron, look.lit);
  const LOGBRUSH brush{BS_SOLID, colour, 0};
  const HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT,
                                static_cast<DWORD>(BarPenWidth(look.apron ? 2 : 3)), &brush, 0, nullptr);
  const HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, look.pixels.data(), static_cast<int>(look.pixels.size()));
  SelectObject(dc, old);
  DeleteObject(pen);
}

// A bar whose light state is not known yet (no status read since its map
// came): grey dashes as wide as the line style's bar, in every style;
// neither lit nor dark, no IHP dots.
void DrawUnknownBar(HDC dc, const BarLook& look) {
  const COLORREF colour = DimApronColour(kUnknownBarColour, 100, look.apron, false);
  const LOGBRUSH brush{BS_SOLID, colour, 0};
  const int width = BarPenWidth(look.apron ? 2 : (look.mine ? 5 : 3));
  const HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, static_cast<DWORD>(width), &brush, 0, nullptr);
  const HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, look.pixels.data(), static_cast<int>(look.pixels.size()));
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The "*" of a bar this controller switched by hand, in the middle of its box.
void DrawManualMarker(ScopeScreen& screen, HDC dc, const RECT& box) {
  const int x = (box.left + box.right) / 2;
  const int y = (box.top + box.bottom) / 2 + 5;
  const HGDIOBJ oldFont = SelectObject(dc, screen.fontBold16);
  SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, RGB(255, 224, 120));
  const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  TextOutA(dc, x, y, "*", 1);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SelectObject(dc, oldFont);
}

struct BarInputs {
  const std::unordered_map<std::string, bool>& claims;
  const std::unordered_map<std::string, std::string>& owners;
  const std::unordered_set<std::string>& manualOn;
  const std::set<std::string>& unread;  // airports whose light states are not known yet
  const LightStateSnapshot& snapshot;
  int style;  // the "barStyle" setting, unclamped
};

void DrawOneBar(ScopeScreen& screen, HDC dc, const StopBar& bar, const BarInputs& in) {
  if (IsBarHidden(bar, IsLvpOnInSnapshot(in.snapshot, bar.airport), in.owners)) return;
  const std::vector<LatLon>& points = EffectiveBarPoints(bar);
  if (!Drawable(points)) return;

  BarLook look;
  look.pixels.reserve(points.size());
  for (const LatLon& p : points) look.pixels.push_back(ToScreenPixel(screen, p));
  look.box = RECT{look.pixels[0].x, look.pixels[0].y, look.pixels[0].x, look.pixels[0].y};
  for (const POINT& p : look.pixels) {
    look.box.left = std::min(look.box.left, p.x);
    look.box.top = std::min(look.box.top, p.y);
    look.box.right = std::max(look.box.right, p.x);
    look.box.bottom = std::max(look.box.bottom, p.y);
  }

  look.mine = IsBarRunwayMine(bar, in.claims);
  const bool held = IsBarRunwayHeld(bar, in.owners);
  look.apron = apronDim.load() && HasRunway(bar, "APRON");
  const bool isIhp = bar.type == "ihp";
  look.ihpLit = bar.ihpLit && !bar.on && !bar.inop;
  const int ihpMode = ihpDisplay.load();
  const bool asColour = ihpMode == 1 || (ihpMode == 2 && isIhp);
  const bool showDots = hideIhp.load() != 2 && (!hideUnclaimedIhp.load() || held);
  look.lit = isIhp ? look.ihpLit : (bar.on || (asColour && look.ihpLit));
  const bool specialLit = isIhp ? look.ihpLit : (asColour && look.ihpLit);
  look.heldShown = held && (!isIhp || look.lit);
  look.glowGate = bar.noentry || look.lit;
  look.bidi = bar.bidi;

  const BarScaleScope scale(isIhp && asColour ? SizeStepFactor(ihpSize.load()) : 1.0);
  look.state = ChooseBarDrawState(bar.inop, bar.noentry, look.lit, specialLit, look.mine, held, look.heldShown);
  look.brightness = GetPaletteBrightness(screen.paletteCopy, screen.barStyleCopy, look.state);
  look.colour = DimApronColour(PickStateColour(screen.paletteCopy, screen.barStyleCopy, look.state, RGB(235, 40, 40),
                                               RGB(120, 126, 134), RGB(70, 76, 84)),
                               look.brightness, look.apron, look.lit);
  look.face = FaceVector(screen, points, bar.face);
  look.along = PixelVector{-look.face.y, look.face.x};

  // While an FTG preview is on the screen its clicks own the bars.
  const bool mayRegister = !ftgPreviewShown && !ftgRouteBuildMode;
  const std::string key = MakeCompositeKey(bar.airport, bar.id);
  if (bar.inop) {
    DrawInopBar(screen, dc, look);
    if (look.mine && mayRegister) screen.RegisterScreenObject(kStopBar, key, GrownBox(look.box), false);
    return;
  }
  if (in.unread.count(bar.airport) != 0) {
    DrawUnknownBar(dc, look);
    // Clickable as the bar it stands for: the click says why nothing switches.
    const bool clickable = look.mine && (!bar.noentry || IsSpecialRecord(bar));
    if (clickable && mayRegister) screen.RegisterScreenObject(kStopBar, key, GrownBox(look.box), false);
    return;
  }

  DrawBarShape(screen, dc, look, in.style);
  if (IsSpecialRecord(bar) && !asColour && showDots) DrawIhpDots(screen, dc, points, look, in.style);
  if (!look.mine) return;
  // A plain no-entry bar is not switched from the scope.
  if (bar.noentry && !IsSpecialRecord(bar)) return;
  if (mayRegister) screen.RegisterScreenObject(kStopBar, key, GrownBox(look.box), false);
  if (in.manualOn.count(key) != 0) DrawManualMarker(screen, dc, look.box);
}

}  // namespace

COLORREF InopColour(const ScopeScreen& screen) {
  return GetLightColour(screen.paletteCopy, screen.barStyleCopy, kKindInop, RGB(255, 150, 30));
}

void DrawStopBars(ScopeScreen& screen, HDC dc, const std::unordered_map<std::string, bool>& claims,
                  const std::unordered_map<std::string, std::string>& owners,
                  const std::unordered_set<std::string>& manualOn, std::int32_t minZoomNm) {
  LightStateSnapshot snapshot;
  SnapshotLightState(snapshot);
  const AlignmentOffsets offsets = CollectAlignmentOffsets(screen.barCopy);
  if (!WithinZoom(screen, minZoomNm)) return;

  if (relShow.load()) DrawRelRows(screen, dc, offsets);
  std::map<std::string, LeadOnMiniWindow> miniWindows;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    miniWindows = leadOnMiniWindows;
  }
  if (leadShow.load() == 1 && !screen.leadOnLineCopy.empty() && !miniWindows.empty())
    DrawLeadOnIndicators(screen, dc, offsets, miniWindows, snapshot);
  if (hideBars.load()) return;

  const BarInputs inputs{claims, owners, manualOn, screen.unreadStatusCopy, snapshot, barStyle.load()};
  for (const StopBar& bar : screen.barCopy) DrawOneBar(screen, dc, bar, inputs);
}
