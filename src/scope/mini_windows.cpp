/*
 * Paints up to four small map windows, each around one open stop bar, during a screen repaint.
 * Shared state is copied under stateMutex first and the lock dropped, so projecting and drawing
 * work on copies; the mutex is taken again at the end to publish where the windows landed. Per
 * key, the bar and its lead-on lines are looked up, a corner is chosen, and a projection around
 * the bar turns positions into window pixels. Painting runs back to front: frame, clipped map
 * layers, then the unclipped separator and side buttons. A line's index among its bar's lines ties
 * together its colour, number, button and click ids.
 */
#include "scope/mini_windows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "config/palette.h"
#include "config/settings.h"
#include "platform/gdi/gdi.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "scope/bar_shapes.h"
#include "scope/lead_on_geometry.h"
#include "scope/lead_on_windows.h"
#include "scope/mini_window_layout.h"
#include "scope/panel_paint.h"
#include "scope/scope_screen.h"
#include "scope/screen_copies.h"
#include "scope/screen_fonts.h"
#include "scope/screen_object_types.h"
#include "state/bar_table.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/lead_on_display.h"
#include "state/shared_state.h"
#include "util/loaded_plugin.h"

namespace {

constexpr std::size_t kMostWindows = 4;

constexpr COLORREF kBackground = RGB(22, 26, 34);
constexpr COLORREF kGroundOutline = RGB(44, 52, 64);
constexpr COLORREF kGroundFill = RGB(30, 38, 48);
constexpr COLORREF kRunwaySolid = RGB(96, 104, 116);
constexpr COLORREF kRunwayDotted = RGB(150, 158, 170);
// This colour and the next three are handed to GetLitColour as fallbacks for the on and off kinds,
// so they are not necessarily what appears on screen.
constexpr COLORREF kOtherBarLit = RGB(150, 48, 48);
constexpr COLORREF kOtherBarDark = RGB(70, 76, 86);
constexpr COLORREF kBarLit = RGB(232, 60, 60);
constexpr COLORREF kBarDark = RGB(90, 96, 106);
constexpr COLORREF kTrafficSquare = RGB(230, 230, 120);
constexpr COLORREF kTrafficCallsign = RGB(210, 210, 160);
constexpr COLORREF kSeparator = RGB(60, 66, 76);
constexpr COLORREF kButtonDark = RGB(30, 36, 46);

// What the windows are drawn from, copied under one hold of stateMutex.
struct MiniWindowCopies {
  std::vector<std::string> keys;  // the first four, in key order
  std::map<std::string, std::string> subjects;
  std::map<std::string, POINT> offsets;
  std::vector<RunwayGeometry> runways;
};

// Returns false before refreshing anything when no window is open. The mutex is not recursive, so
// nothing called inside this scope may lock it again.
bool TakeCopies(ScopeScreen& screen, MiniWindowCopies& copies) {
  std::lock_guard<std::mutex> lock(stateMutex);
  if (leadOnMiniWindows.empty()) return false;
  RefreshScreenCopies(screen);
  for (const auto& [key, window] : leadOnMiniWindows) {
    // The map iterates in key order, so with five windows open the one with the highest key is
    // left out, whichever was opened last.
    if (copies.keys.size() == kMostWindows) break;
    copies.keys.push_back(key);
    // A key without a subject or an offset gets no entry; the drawing code reads that as "-" and
    // as an offset of {0, 0}.
    if (const auto subject = leadOnSubjects.find(key); subject != leadOnSubjects.end())
      copies.subjects.emplace(key, subject->second);
    if (const auto offset = miniWindowOffsets.find(key); offset != miniWindowOffsets.end())
      copies.offsets.emplace(key, offset->second);
  }
  copies.runways = runwayGeometries;
  return true;
}

// True for an empty list as well, so callers that need a drawable line test the number of points
// separately. A NaN or infinite coordinate has no meaningful pixel and must be stopped before
// projection.
bool AllPointsFinite(const std::vector<LatLon>& points) {
  return std::all_of(points.begin(), points.end(),
                     [](const LatLon& p) { return std::isfinite(p.lat) && std::isfinite(p.lon); });
}

// North's direction on the screen, measured at the radar area's middle.
ScreenTurn MeasureScreenTurn(const ScopeScreen& screen, const RECT& area) {
  const POINT middle{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
  const RevaDiridPlugIn::CPosition at = screen.ConvertCoordFromPixelToPosition(middle);
  // The middle is converted back to a pixel instead of being reused, so both ends of the northward
  // step pass through the same conversion and differ by the latitude step alone.
  return TurnFromNorthStep(ToScreenPixel(screen, LatLon{at.m_Latitude, at.m_Longitude}),
                           ToScreenPixel(screen, LatLon{at.m_Latitude + kTurnProbeDegrees, at.m_Longitude}));
}

// Puts the previous pen back but does not delete the one passed in: it may be a shared pen, or one
// the caller uses again.
void DrawPolyline(HDC dc, HPEN pen, const std::vector<POINT>& points) {
  const HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, points.data(), static_cast<int>(points.size()));
  SelectObject(dc, old);
}

// One window being drawn.
class MiniWindowPainter {
 public:
  // The screen, key and bar are held by reference and must outlive the painter. The caller builds
  // one per window inside its loop, where they do.
  MiniWindowPainter(ScopeScreen& screen, HDC dc, const std::string& key, const StopBar& bar, POINT corner)
      : screen_(screen), dc_(dc), key_(key), bar_(bar), corner_(corner) {}

  // Leaves the title font selected in the context, so the caller has to select another before
  // drawing map text.
  void Frame(const std::string& subject, HFONT titleFont) {
    const RECT window{corner_.x, corner_.y, corner_.x + kMiniWindowWidth, corner_.y + kMiniWindowHeight};
    FillRect(dc_, &window, GetSolidBrush(screen_, kBackground));
    DrawFrame(dc_, window, kPanelBorder);
    const RECT title{corner_.x + 1, corner_.y + 1, corner_.x + 235, corner_.y + 18};
    FillRect(dc_, &title, GetSolidBrush(screen_, kPanelTitleBar));
    SelectObject(dc_, titleFont);
    const std::string& name = bar_.name.empty() ? bar_.id : bar_.name;
    // Takes the first runway that is not empty. An unnamed bar with id "B1", runways {"", "09L"}
    // and no subject is titled "B1 | 09L | -".
    const auto runway = std::find_if(bar_.runways.begin(), bar_.runways.end(),
                                     [](const std::string& r) { return !r.empty(); });
    std::string text = name + " | " + (runway == bar_.runways.end() ? std::string("-") : *runway) + " | " +
                       (subject.empty() ? std::string("-") : subject);
    // Clear of the close mark, like the pick windows' titles.
    text = ShortenToWidth(dc_, titleFont, std::move(text), kMiniWindowWidth - 28, 4);
    DrawPanelText(dc_, corner_.x + 8, corner_.y + 3, text, kPanelText);
    DrawPanelText(dc_, corner_.x + 222, corner_.y + 3, "X", kPanelCloseMark);
    // The close area starts at x + 218, exactly where the title's drag area ends. A RECT excludes
    // its right edge, so the two never compete for the same pixel.
    screen_.RegisterScreenObject(kCommand, MakeCompositeKey("lmc", key_),
                                 RECT{corner_.x + 218, corner_.y + 1, corner_.x + 235, corner_.y + 18}, false);
    screen_.RegisterScreenObject(kMiniWindowTitle, MakeCompositeKey("lmd", key_),
                                 RECT{corner_.x, corner_.y, corner_.x + 218, corner_.y + 18}, true);
  }

  void GroundShapes(const MiniWindowProjection& view) {
    // The shapes are loaded into storage on the screen that the windows share, so this has to run
    // for each window before the loop reads them. The loaded plug-in stands in when the screen has
    // none.
    LoadGroundShapes(screen_.GetPlugIn() ? screen_.GetPlugIn() : LoadedPlugIn(), screen_.groundShapes, bar_.airport,
                     view.centre);
    const HGDIOBJ oldPen = SelectObject(dc_, GetSolidPen(screen_, kGroundOutline, 1));
    const HGDIOBJ oldBrush = SelectObject(dc_, GetSolidBrush(screen_, kGroundFill));
    std::vector<POINT> pixels;
    for (const GroundShape& shape : screen_.groundShapes.shapes) {
      pixels.clear();
      bool inside = false;
      for (const LatLon& p : shape.points) {
        const POINT px = view.Project(p);
        // One point within the map part is enough to draw the shape. Points outside are still
        // collected, because the outline needs them; the clip region trims what sticks out.
        inside = inside || (px.x > corner_.x && px.x < corner_.x + 210 && px.y > corner_.y + 22 &&
                            px.y < corner_.y + 186);
        pixels.push_back(px);
      }
      if (!inside) continue;
      // Polygon closes the outline and fills it with the selected brush, while Polyline uses the
      // pen alone and leaves the ends open.
      if (shape.filled) {
        Polygon(dc_, pixels.data(), static_cast<int>(pixels.size()));
      } else {
        Polyline(dc_, pixels.data(), static_cast<int>(pixels.size()));
      }
    }
    SelectObject(dc_, oldBrush);
    SelectObject(dc_, oldPen);
  }

  void Runways(const MiniWindowProjection& view, const std::vector<RunwayGeometry>& runways) {
    const std::string airport = NormalizeIcao(bar_.airport);
    // One pen serves all matching runways. It can be deleted after the loop because DrawPolyline
    // has deselected it by then; GDI does not delete an object that is still selected.
    const HPEN dotted = CreatePen(PS_DOT, 1, kRunwayDotted);
    for (const RunwayGeometry& runway : runways) {
      if (NormalizeIcao(runway.icao) != airport) continue;
      const std::vector<POINT> ends{view.Project(runway.a), view.Project(runway.b)};
      // The wide solid line goes down first and the lighter dots on top. With the transparent
      // background mode the caller sets, the gaps between the dots show the solid line.
      DrawPolyline(dc_, GetSolidPen(screen_, kRunwaySolid, 2), ends);
      DrawPolyline(dc_, dotted, ends);
    }
    DeleteObject(dotted);
  }

  void OtherBars(const MiniWindowProjection& view, const std::vector<StopBar>& bars) {
    std::vector<POINT> pixels;
    for (const StopBar& other : bars) {
      // The window's own bar is left out here because Bar() paints it later, over the traffic and
      // with a wider pen.
      if (other.airport != bar_.airport || other.id == bar_.id) continue;
      const std::vector<LatLon>& points = EffectiveBarPoints(other);
      if (points.size() < 2 || !AllPointsFinite(points)) continue;
      pixels.clear();
      for (const LatLon& p : points) pixels.push_back(view.Project(p));
      DrawPolyline(dc_, GetSolidPen(screen_, OtherBarColour(other.on), 2), pixels);
    }
  }

  void Traffic(const MiniWindowProjection& view) {
    RevaDiridPlugIn::CPlugIn* host = screen_.GetPlugIn() ? screen_.GetPlugIn() : LoadedPlugIn();
    if (!host) return;
    const HBRUSH square = GetSolidBrush(screen_, kTrafficSquare);
    // The host hands out targets one after another, and an invalid one marks the end of the list.
    for (RevaDiridPlugIn::CRadarTarget target = host->RadarTargetSelectFirst(); target.IsValid();
         target = host->RadarTargetSelectNext(target)) {
      const RevaDiridPlugIn::CRadarTargetPositionData position = target.GetPosition();
      if (!position.IsValid()) continue;
      const RevaDiridPlugIn::CPosition at = position.GetPosition();
      const LatLon point{at.m_Latitude, at.m_Longitude};
      // The finite test comes first so that neither InBox nor Project is given a NaN or an
      // infinity.
      if (!std::isfinite(point.lat) || !std::isfinite(point.lon) || !view.InBox(point)) continue;
      const POINT px = view.Project(point);
      // FillRect leaves out the right and bottom edges, so a target at x = 100 fills columns 97 to
      // 102, a six pixel square.
      const RECT box{px.x - 3, px.y - 3, px.x + 3, px.y + 3};
      FillRect(dc_, &box, square);
      const char* callsign = target.GetCallsign();
      // A target with a null or empty callsign keeps its square and gets no label.
      if (callsign && *callsign) DrawPanelText(dc_, px.x + 5, px.y - 7, callsign, kTrafficCallsign);
    }
  }

  // Does not test the points itself: DrawMiniWindows has already skipped bars with fewer than two
  // points or a coordinate that is not finite.
  void Bar(const MiniWindowProjection& view) {
    std::vector<POINT> pixels;
    for (const LatLon& p : EffectiveBarPoints(bar_)) pixels.push_back(view.Project(p));
    const COLORREF colour = bar_.on ? GetLitColour(screen_.paletteCopy, screen_.barStyleCopy, kKindOn, kBarLit)
                                    : GetLitColour(screen_.paletteCopy, screen_.barStyleCopy, kKindOff, kBarDark);
    DrawPolyline(dc_, GetSolidPen(screen_, colour, 3), pixels);
  }

  // Line i through its points: thick while lit, thin and dim up to the
  // aircraft's progress; its number at its end and its hit area.
  void Line(const MiniWindowProjection& view, const LeadOnLine& line, const std::vector<LatLon>& points, int i) {
    // Levels count from 1 while i counts from 0. SideButton uses the same sum, which keeps a line
    // and its button in one colour.
    const COLORREF colour = LevelColour(i + 1);
    const int n = static_cast<int>(points.size());
    const bool lit = line.evalOn;
    const HPEN main = GetSolidPen(screen_, lit ? colour : DimColour(colour, 60), lit ? 4 : 2);
    // Progress counts only on a lit line and strictly inside its point range; 0 means none. With
    // five points a code of 2 is accepted, while 5 falls back to 0 and the whole line is drawn
    // thick.
    const int progress = lit && line.evalCode > 0 && line.evalCode < n ? line.evalCode : 0;
    const HGDIOBJ old = SelectObject(dc_, progress > 0 ? GetSolidPen(screen_, DimColour(colour, 45), 1) : main);
    std::vector<POINT> pixels;
    pixels.reserve(points.size());
    // Starts inside out, so the first point replaces all four edges whatever its coordinates are.
    RECT bounds{std::numeric_limits<LONG>::max(), std::numeric_limits<LONG>::max(),
                std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::min()};
    for (int k = 0; k < n; ++k) {
      const POINT p = view.Project(points[static_cast<std::size_t>(k)]);
      if (k == 0) {
        MoveToEx(dc_, p.x, p.y, nullptr);
      } else {
        LineTo(dc_, p.x, p.y);
      }
      // The switch follows the LineTo that ends at this point. With progress 2 the segments 0-1
      // and 1-2 are thin and the one from point 2 onward is thick; changing the pen does not move
      // the current position.
      if (progress > 0 && k == progress) SelectObject(dc_, main);
      bounds = RECT{std::min(bounds.left, p.x), std::min(bounds.top, p.y), std::max(bounds.right, p.x),
                    std::max(bounds.bottom, p.y)};
      pixels.push_back(p);
    }
    SelectObject(dc_, old);
    const std::string number = std::to_string(i + 1);
    // Reads the last pixel, so it needs at least one point and must come before the pixels are
    // moved into the polygon below.
    DrawPanelText(dc_, pixels.back().x + 5, pixels.back().y - 15, number, lit ? colour : DimColour(colour, 80));
    // On an overlay repaint the line is still painted, but neither its polygon nor its hit area is
    // recorded.
    if (screen_.overlayOnly) return;
    // The polygon carries the number counted from 1, whereas the screen object's id below carries
    // the index counted from 0. Code handling clicks has to keep the two apart.
    screen_.leadOnPolygons.push_back(ScreenPolygon{key_, i + 1, std::move(pixels)});
    const RECT hit = MiniLineHitArea(corner_, bounds);
    // A hit area with no width or height is not registered.
    if (hit.right > hit.left && hit.bottom > hit.top)
      screen_.RegisterScreenObject(kCommand, MakeCompositeKey(MakeCompositeKey("lmp", key_), std::to_string(i)), hit,
                                   false);
  }

  void SideButton(int i, bool lit, HFONT font) {
    const COLORREF colour = LevelColour(i + 1);
    const RECT button{corner_.x + 213, corner_.y + 24 + kMiniSideButtonPitch * i, corner_.x + 232,
                      corner_.y + 44 + kMiniSideButtonPitch * i};
    // A lit button is filled with a quarter of its line's colour, so a channel of 200 becomes 50
    // and the full colour of the number and border stands out.
    const COLORREF fill =
        lit ? RGB(GetRValue(colour) * 25 / 100, GetGValue(colour) * 25 / 100, GetBValue(colour) * 25 / 100)
            : kButtonDark;
    FillRect(dc_, &button, GetSolidBrush(screen_, fill));
    const HGDIOBJ oldPen = SelectObject(dc_, GetSolidPen(screen_, lit ? colour : DimColour(colour, 60), 1));
    // Rectangle fills with the selected brush; the null brush keeps it from painting over the fill
    // just made.
    const HGDIOBJ oldBrush = SelectObject(dc_, GetStockObject(NULL_BRUSH));
    Rectangle(dc_, button.left, button.top, button.right, button.bottom);
    SelectObject(dc_, oldBrush);
    SelectObject(dc_, oldPen);
    if (font) SelectObject(dc_, font);
    SetTextColor(dc_, lit ? colour : DimColour(colour, 85));
    const std::string number = std::to_string(i + 1);
    // DrawTextA wants a rectangle it may write to, and the constant one is needed again for the
    // click area.
    RECT cell = button;
    DrawTextA(dc_, number.c_str(), static_cast<int>(number.size()), &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    screen_.RegisterScreenObject(kCommand, MakeCompositeKey(MakeCompositeKey("lmb", key_), std::to_string(i)), button,
                                 false);
  }

 private:
  COLORREF OtherBarColour(bool lit) const {
    const int kind = lit ? kKindOn : kKindOff;
    const COLORREF fallback = lit ? kOtherBarLit : kOtherBarDark;
    // The fallbacks are returned as they are; dimming applies only when the palette entry exists
    // and has a colour set.
    const PaletteEntry* entry = FindPaletteEntry(screen_.paletteCopy, screen_.barStyleCopy, kind);
    const COLORREF colour = GetLitColour(screen_.paletteCopy, screen_.barStyleCopy, kind, fallback);
    // A colour of the controller's own is toned down beside the window's bar.
    return entry && entry->hasColour ? DimColour(colour, lit ? 65 : 80) : colour;
  }

  ScopeScreen& screen_;
  HDC dc_;
  const std::string& key_;
  const StopBar& bar_;
  POINT corner_;
};

}  // namespace

// Both early returns come before the context is touched, so nothing needs restoring on those
// paths. Text mode, colours, alignment and font are saved once and put back after the loop.
void DrawMiniWindows(ScopeScreen& screen, HDC dc) {
  if (leadShow.load() != 2) return;
  MiniWindowCopies copies;
  if (!TakeCopies(screen, copies)) return;
  EnsureScreenFonts(screen);
  const RECT area = screen.GetRadarArea();
  const ScreenTurn turn = MeasureScreenTurn(screen, area);

  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = SetTextColor(dc, kPanelText);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  // The side buttons' numbers keep the font the context came with.
  const HFONT buttonFont = static_cast<HFONT>(SelectObject(dc, screen.fontNormal13));
  // Selecting a font is how the current one is learned: SelectObject returns it, and it is put
  // straight back.
  SelectObject(dc, buttonFont);

  // Shared by the placements of one repaint, so that a window can be placed with regard to those
  // before it.
  std::vector<RECT> placed;
  std::map<std::string, MiniWindowPlace> places;
  std::vector<LeadOnLine> lines;
  std::vector<std::vector<LatLon>> linePoints;
  for (const std::string& key : copies.keys) {
    const KeyParts parts = SplitItemKey(key);
    if (key.find(kKeySeparator) == std::string::npos) continue;
    // Points into the screen's bar copy, so that copy must not be refreshed while the window is
    // being drawn.
    const StopBar* bar = FindStopBar(screen.barCopy, parts.airport, parts.item);
    if (!bar) continue;
    const std::vector<LatLon>& barPoints = EffectiveBarPoints(*bar);
    if (barPoints.size() < 2 || !AllPointsFinite(barPoints)) continue;

    lines.clear();
    linePoints.clear();
    const LatLon offset = AlignmentOffset(*bar);
    for (const LeadOnLine& line : screen.leadOnLineCopy) {
      if (line.airport != bar->airport || line.bar != bar->id) continue;
      lines.push_back(line);
      linePoints.push_back(MiniLinePoints(line, offset));
      if (!AllPointsFinite(linePoints.back())) linePoints.back().clear();
    }

    const POINT anchor = ToScreenPixel(screen, barPoints.front());
    const auto dragged = copies.offsets.find(key);
    const POINT corner = PlaceMiniWindow(area, anchor, dragged == copies.offsets.end() ? POINT{0, 0} : dragged->second,
                                         placed);
    // Reached only by windows that are really drawn; skipped keys add no place.
    places[key] = MiniWindowPlace{corner, MiniWindowHome(anchor)};

    MiniWindowPainter painter(screen, dc, key, *bar, corner);
    const auto subject = copies.subjects.find(key);
    painter.Frame(subject == copies.subjects.end() ? std::string() : subject->second, screen.fontBold13);

    // Needs the final corner, because the projection yields pixels in the context's coordinates,
    // not relative to the window.
    const MiniWindowProjection view = ProjectAroundBar(barPoints, linePoints, turn, corner);
    const HRGN clip = CreateRectRgn(corner.x + kMiniMapArea.left, corner.y + kMiniMapArea.top,
                                    corner.x + kMiniMapArea.right, corner.y + kMiniMapArea.bottom);
    // GDI clips with a copy of the region, so the handle still belongs to this function and is
    // deleted further down.
    SelectClipRgn(dc, clip);
    painter.GroundShapes(view);
    painter.Runways(view, copies.runways);
    painter.OtherBars(view, screen.barCopy);
    // Callsigns and line numbers use this font; without the change they would appear in the bold
    // one that Frame left selected.
    SelectObject(dc, screen.fontNormal13);
    painter.Traffic(view);
    painter.Bar(view);
    // Skipped lines still use up their index, so the numbers drawn agree with the side buttons.
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].lights.size() >= 2 && linePoints[i].size() >= 2)
        painter.Line(view, lines[i], linePoints[i], static_cast<int>(i));
    SelectObject(dc, buttonFont);
    // Clipping has to end here, or the separator and buttons to the right of the map could be cut
    // off.
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    DrawLine(dc, POINT{corner.x + 210, corner.y + kMiniMapArea.top}, POINT{corner.x + 210, corner.y + kMiniMapArea.bottom},
             kSeparator);
    // Lines beyond the last button are still drawn on the map and can be picked there.
    for (std::size_t i = 0; i < lines.size() && i < static_cast<std::size_t>(kMiniSideButtons); ++i)
      painter.SideButton(static_cast<int>(i), lines[i].evalOn, buttonFont);
  }

  SelectObject(dc, buttonFont);
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  if (places.empty()) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  // Overwrites the places of the windows drawn in this pass; entries under other keys stay as they
  // were.
  for (auto& [key, place] : places) miniWindowPlaces[key] = place;
}
