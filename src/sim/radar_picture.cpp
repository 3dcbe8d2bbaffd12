/*
 * Draws the sector and the traffic with GDI calls, both through the same projection so that they
 * line up. DrawSector first fills the whole radar area, so it must run before whatever is to stay
 * visible. DrawTraffic makes two passes, symbols and then tags, and builds up a list of occupied
 * rectangles that is handed to PlaceTag for each tag. Pens and brushes live for one drawing inside
 * a Stroke, while the fonts live as long as the painter.
 */
#include "sim/radar_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "sim/tag_label.h"

namespace {

constexpr COLORREF kRegionDefault = RGB(60, 60, 60);
constexpr COLORREF kGeoDefault = RGB(200, 200, 200);
constexpr COLORREF kDesignatorColour = RGB(200, 204, 214);
constexpr int kDetailFontHeight = 12;

HFONT Font(int height, int weight) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, "Tahoma");
}

COLORREF ShapeColour(const std::string& text, COLORREF fallback) {
  std::uint32_t rgb = 0;
  if (!ParseHexColour(text, &rgb)) return fallback;
  // The parsed number has red in its high byte and COLORREF has it in the low one, so the channels
  // are taken apart: 0xFF8000 becomes RGB(255, 128, 0).
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// Far-off points stay far off without overflowing the pixel type.
POINT ToPoint(PixelPoint p) {
  constexpr double kFar = 1e6;
  return POINT{static_cast<LONG>(std::lround(std::clamp(p.x, -kFar, kFar))),
               static_cast<LONG>(std::lround(std::clamp(p.y, -kFar, kFar)))};
}

std::vector<POINT> Project(const std::vector<LatLon>& points, const Projection& projection) {
  std::vector<POINT> out;
  out.reserve(points.size());
  for (const LatLon& p : points) out.push_back(ToPoint(PositionToPixelExact(projection, p.lat, p.lon)));
  return out;
}

// Selects a pen and a brush for one drawing and frees them after.
class Stroke {
 public:
  // Takes ownership of both handles. A null one is replaced by the stock null pen or brush, so
  // whatever was selected before cannot add an outline or a fill.
  Stroke(HDC dc, HPEN pen, HBRUSH brush)
      : dc_(dc), pen_(pen), brush_(brush),
        oldPen_(SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN))),
        oldBrush_(SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH))) {}
  ~Stroke() {
    // The old objects go back first, since GDI objects must not be deleted while they are selected
    // into a device context.
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    if (pen_) DeleteObject(pen_);
    if (brush_) DeleteObject(brush_);
  }
  Stroke(const Stroke&) = delete;
  Stroke& operator=(const Stroke&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HBRUSH brush_;
  HGDIOBJ oldPen_;
  HGDIOBJ oldBrush_;
};

// `align` says which point of the text `at` is. The font is put back afterwards, but the text
// colour and alignment stay set on the device context.
void Label(HDC dc, HFONT font, COLORREF colour, POINT at, UINT align, const std::string& text) {
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, colour);
  SetTextAlign(dc, align);
  TextOutA(dc, at.x, at.y, text.c_str(), static_cast<int>(text.size()));
  SelectObject(dc, oldFont);
}

void DrawRunway(HDC dc, const SectorRunway& runway, const Projection& projection, HFONT font) {
  const PixelPoint a = PositionToPixelExact(projection, runway.ends[0].position.lat, runway.ends[0].position.lon);
  const PixelPoint b = PositionToPixelExact(projection, runway.ends[1].position.lat, runway.ends[1].position.lon);
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  // Also keeps the division below away from zero when both ends fall on the same point.
  if (length < 1) return;  // too small to see at this scale
  const double ux = dx / length, uy = dy / length;
  // Half the width in pixels, at least 1 so a runway stays visible when zoomed out: 45 m at 2.5 m
  // per pixel gives 9, at 50 m per pixel 0.45 is raised to 1.
  const double half = std::max(runway.widthMetres / 2 / projection.metresPerPixel, 1.0);
  // (ux, uy) runs along the runway and (-uy, ux) across it. The corners go down one side and back
  // up the other, so the outline does not cross itself.
  const POINT corners[4] = {ToPoint({a.x - uy * half, a.y + ux * half}), ToPoint({b.x - uy * half, b.y + ux * half}),
                            ToPoint({b.x + uy * half, b.y - ux * half}), ToPoint({a.x + uy * half, a.y - ux * half})};
  {
    Stroke fill(dc, nullptr, CreateSolidBrush(kRunwayFill));
    Polygon(dc, corners, 4);
  }
  // Each designator stands just beyond its own end.
  const PixelPoint labels[2] = {{a.x - ux * 12, a.y - uy * 12 - 6}, {b.x + ux * 12, b.y + uy * 12 - 6}};
  for (int end = 0; end < 2; ++end)
    Label(dc, font, kDesignatorColour, ToPoint(labels[end]), TA_CENTER | TA_TOP, runway.ends[end].designator);
}

}  // namespace

HFONT CreateTagTextFont() { return Font(kDetailFontHeight, FW_BOLD); }

RadarPainter::RadarPainter()
    : designatorFont_(Font(12, FW_BOLD)), callsignFont_(Font(13, FW_BOLD)), detailFont_(CreateTagTextFont()) {}

RadarPainter::~RadarPainter() {
  for (HFONT font : {designatorFont_, callsignFont_, detailFont_})
    if (font) DeleteObject(font);
}

void RadarPainter::DrawSector(HDC dc, const Sector& sector, const Projection& projection) const {
  const RECT all{0, 0, projection.width, projection.height};
  HBRUSH background = CreateSolidBrush(kRadarBackground);
  FillRect(dc, &all, background);
  DeleteObject(background);
  SetBkMode(dc, TRANSPARENT);

  for (const SectorShape& region : sector.regions) {
    // Fewer than three points enclose no area.
    if (region.points.size() < 3) continue;
    const std::vector<POINT> points = Project(region.points, projection);
    Stroke fill(dc, nullptr, CreateSolidBrush(ShapeColour(region.colour, kRegionDefault)));
    Polygon(dc, points.data(), static_cast<int>(points.size()));
  }
  for (const SectorRunway& runway : sector.runways) DrawRunway(dc, runway, projection, designatorFont_);
  for (const SectorShape& line : sector.geo) {
    if (line.points.size() < 2) continue;
    const std::vector<POINT> points = Project(line.points, projection);
    Stroke pen(dc, CreatePen(PS_SOLID, 1, ShapeColour(line.colour, kGeoDefault)), nullptr);
    Polyline(dc, points.data(), static_cast<int>(points.size()));
  }
}

namespace {

// The elevation of the airport nearest `at`: what a tag counts height from.
double GroundUnder(const Sector& sector, const PositionRecord& at) {
  // Without a positioned airport the elevation stays 0, so heights then count from sea level.
  double best = 1e300, elevation = 0;
  for (const SectorAirport& airport : sector.airports) {
    if (!airport.hasPosition) continue;
    const double north = at.lat - airport.position.lat;
    // A degree of longitude shrinks with latitude, so it is scaled to compare with a degree of
    // latitude. The squared distance is enough, as it just ranks the airports.
    const double east = (at.lon - airport.position.lon) * std::cos(at.lat * 3.14159265358979 / 180);
    const double d = north * north + east * east;
    if (d < best) {
      best = d;
      elevation = airport.elevationFt;
    }
  }
  return elevation;
}

// "DEPA 145 kt", and the altitude in hundreds of feet once off the ground.
std::string Detail(const Traffic& traffic, std::size_t i, double groundFt) {
  const PositionRecord& report = traffic.position(i);
  std::string detail = std::to_string(report.groundSpeedKt) + " kt";
  if (traffic.target(i).hasFlightPlan && !traffic.flightPlan(i).groundState.empty())
    detail = traffic.flightPlan(i).groundState + " " + detail;
  // With the ground at 1486 ft, 1585 ft shows no altitude and 1586 ft shows " A015", as the
  // division drops the rest. The clamp keeps the number to three digits, also below sea level.
  if (report.altitudeFt >= groundFt + 100) {
    char altitude[16];
    std::snprintf(altitude, sizeof altitude, " A%03d", std::clamp(report.altitudeFt / 100, 0, 999));
    detail += altitude;
  }
  return detail;
}

}  // namespace

std::vector<DrawnTag> RadarPainter::DrawTraffic(HDC dc, const Traffic& traffic, const Sector& sector,
                                                const Projection& projection,
                                                const std::vector<AircraftTagItems>& tags) const {
  SetBkMode(dc, TRANSPARENT);
  // The symbols first: no tag may cover an aircraft.
  std::vector<std::size_t> shown;
  // Starts with the aircraft and grows by each tag drawn, so tags placed later are kept off both.
  std::vector<RECT> taken;
  for (std::size_t i = 0; i < traffic.size(); ++i) {
    if (!traffic.target(i).visible) continue;
    const PositionRecord& report = traffic.position(i);
    const POINT at = ToPoint(PositionToPixelExact(projection, report.lat, report.lon));
    const PixelPoint heading = BearingOnScreen(projection, report.headingDeg);
    Stroke symbol(dc, CreatePen(PS_SOLID, 1, kTargetColour), CreateSolidBrush(kTargetColour));
    // Rectangle leaves out its right and bottom edges, so -3 to +4 gives a 7 pixel square centred
    // on the target.
    Rectangle(dc, at.x - 3, at.y - 3, at.x + 4, at.y + 4);
    MoveToEx(dc, at.x, at.y, nullptr);
    // The leader has a fixed length of 14 pixels and shows direction, not speed.
    LineTo(dc, at.x + static_cast<int>(std::lround(heading.x * 14)),
           at.y + static_cast<int>(std::lround(heading.y * 14)));
    shown.push_back(i);
    // One pixel more than the symbol on each side; the heading leader is not reserved.
    taken.push_back(RECT{at.x - 4, at.y - 4, at.x + 5, at.y + 5});
  }

  std::vector<DrawnTag> drawn;
  const RECT screen{0, 0, projection.width, projection.height};
  for (std::size_t i : shown) {
    const PositionRecord& report = traffic.position(i);
    const POINT at = ToPoint(PositionToPixelExact(projection, report.lat, report.lon));
    std::vector<std::vector<TagRun>> lines = {
        {TagRun{traffic.target(i).callsign, callsignFont_, kCallsignColour}},
        {TagRun{Detail(traffic, i, GroundUnder(sector, report)), detailFont_, kDetailColour}}};
    const AircraftTagItems* items = nullptr;
    // There is no break, so the last entry wins if a target has several.
    for (const AircraftTagItems& tag : tags)
      if (tag.target == i) items = &tag;
    if (items) {
      std::vector<TagRun> itemLine;
      for (std::size_t k = 0; k < items->items.size(); ++k) {
        const TagItemText& item = items->items[k];
        if (item.text.empty()) continue;
        // The run carries the item's index in the full list, not its place in the line: with an
        // empty item 0 skipped, the first text shown still has index 1.
        itemLine.push_back(TagRun{item.text, detailFont_, item.hasColour ? item.colour : kTagItemDefaultColour,
                                  static_cast<int>(k)});
      }
      if (!itemLine.empty()) lines.push_back(std::move(itemLine));
    }
    const TagLayout layout = MeasureTag(dc, std::move(lines));
    const POINT corner = PlaceTag(at, layout.box, taken, screen);
    drawn.push_back(DrawTag(dc, corner, layout, traffic.target(i).callsign, items));
    // Reserved before the next tag is placed, so aircraft earlier in the traffic order get first
    // choice of space.
    taken.push_back(drawn.back().area);
  }
  return drawn;
}
