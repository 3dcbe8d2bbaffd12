#include "sim/radar_picture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "sim/contrast.h"

namespace {

constexpr COLORREF kRegionDefault = RGB(60, 60, 60);
constexpr COLORREF kGeoDefault = RGB(200, 200, 200);
constexpr COLORREF kDesignatorColour = RGB(200, 204, 214);
constexpr int kDetailFontHeight = 11;

HFONT Font(int height, int weight) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, "Tahoma");
}

COLORREF ShapeColour(const std::string& text, COLORREF fallback) {
  std::uint32_t rgb = 0;
  if (!ParseHexColour(text, &rgb)) return fallback;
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
  Stroke(HDC dc, HPEN pen, HBRUSH brush)
      : dc_(dc), pen_(pen), brush_(brush),
        oldPen_(SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN))),
        oldBrush_(SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH))) {}
  ~Stroke() {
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
  if (length < 1) return;  // too small to see at this scale
  const double ux = dx / length, uy = dy / length;
  const double half = std::max(runway.widthMetres / 2 / projection.metresPerPixel, 1.0);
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

HFONT CreateTagTextFont() { return Font(kDetailFontHeight, FW_NORMAL); }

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

// One piece of a tag line in one font and colour.
struct Run {
  std::string text;
  HFONT font = nullptr;
  COLORREF colour = 0;
  int item = -1;  // the index of the plug-in's item it shows, -1 for the host's own
  SIZE size{};
};

SIZE Measure(HDC dc, HFONT font, const std::string& text) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  return size;
}

void Fill(HDC dc, RECT area, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// The box a text reads on: black, unless the text is too dark for it.
COLORREF BackgroundFor(COLORREF text) {
  return ContrastRatio(text, kTagBox) >= kLegibleContrast ? kTagBox : kTagLightBox;
}

constexpr int kPadX = 3;
constexpr int kPadY = 2;
constexpr int kItemGap = 6;

// Draws one tag with its box at `origin` (the first line's top left).
DrawnTag DrawTag(HDC dc, POINT origin, std::vector<std::vector<Run>> lines, const std::string& callsign,
                 const AircraftTagItems* items) {
  DrawnTag tag;
  tag.callsign = callsign;
  if (items)
    for (const TagItemText& item : items->items)
      tag.items.push_back({item.code, item.hasColour,
                           DrawnText{item.text, item.hasColour ? item.colour : kTagItemDefaultColour, kTagBox,
                                     RECT{0, 0, 0, 0}}});

  int width = 0, height = 0;
  std::vector<int> lineHeights;
  for (std::vector<Run>& line : lines) {
    int lineWidth = 0, lineHeight = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      line[i].size = Measure(dc, line[i].font, line[i].text);
      lineWidth += line[i].size.cx + (i > 0 ? kItemGap : 0);
      lineHeight = std::max<int>(lineHeight, line[i].size.cy);
    }
    width = std::max(width, lineWidth);
    height += lineHeight;
    lineHeights.push_back(lineHeight);
  }
  tag.area = RECT{origin.x - kPadX, origin.y - kPadY, origin.x + width + kPadX, origin.y + height + kPadY};
  Fill(dc, tag.area, kTagBox);
  {
    Stroke border(dc, CreatePen(PS_SOLID, 1, kTagBorder), nullptr);
    Rectangle(dc, tag.area.left, tag.area.top, tag.area.right, tag.area.bottom);
  }

  SetTextAlign(dc, TA_LEFT | TA_TOP);
  int y = origin.y;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    int x = origin.x;
    for (const Run& run : lines[l]) {
      const RECT area{x, y, x + run.size.cx, y + lineHeights[l]};
      const COLORREF background = BackgroundFor(run.colour);
      if (background != kTagBox) Fill(dc, RECT{area.left - 1, area.top, area.right + 1, area.bottom}, background);
      HGDIOBJ oldFont = SelectObject(dc, run.font);
      SetTextColor(dc, run.colour);
      TextOutA(dc, x, y, run.text.c_str(), static_cast<int>(run.text.size()));
      SelectObject(dc, oldFont);
      const DrawnText drawn{run.text, run.colour, background, area};
      if (run.item >= 0) tag.items[static_cast<std::size_t>(run.item)].text = drawn;
      else tag.lines.push_back(drawn);
      x += run.size.cx + kItemGap;
    }
    y += lineHeights[l];
  }
  return tag;
}

}  // namespace

std::vector<DrawnTag> RadarPainter::DrawTraffic(HDC dc, const Traffic& traffic, const Projection& projection,
                                                const std::vector<AircraftTagItems>& tags) const {
  SetBkMode(dc, TRANSPARENT);
  std::vector<DrawnTag> drawn;
  for (std::size_t i = 0; i < traffic.size(); ++i) {
    if (!traffic.target(i).visible) continue;
    const PositionRecord& report = traffic.position(i);
    const POINT at = ToPoint(PositionToPixelExact(projection, report.lat, report.lon));
    const PixelPoint heading = BearingOnScreen(projection, report.headingDeg);
    {
      Stroke symbol(dc, CreatePen(PS_SOLID, 1, kTargetColour), CreateSolidBrush(kTargetColour));
      Rectangle(dc, at.x - 3, at.y - 3, at.x + 4, at.y + 4);
      MoveToEx(dc, at.x, at.y, nullptr);
      LineTo(dc, at.x + static_cast<int>(std::lround(heading.x * 14)),
             at.y + static_cast<int>(std::lround(heading.y * 14)));
    }

    std::string detail = std::to_string(report.groundSpeedKt) + " kt";
    if (traffic.target(i).hasFlightPlan && !traffic.flightPlan(i).groundState.empty())
      detail = traffic.flightPlan(i).groundState + " " + detail;
    std::vector<std::vector<Run>> lines = {{Run{traffic.target(i).callsign, callsignFont_, kCallsignColour}},
                                           {Run{detail, detailFont_, kDetailColour}}};
    const AircraftTagItems* items = nullptr;
    for (const AircraftTagItems& tag : tags)
      if (tag.target == i) items = &tag;
    if (items) {
      std::vector<Run> itemLine;
      for (std::size_t k = 0; k < items->items.size(); ++k) {
        const TagItemText& item = items->items[k];
        if (item.text.empty()) continue;
        itemLine.push_back(Run{item.text, detailFont_, item.hasColour ? item.colour : kTagItemDefaultColour,
                               static_cast<int>(k)});
      }
      if (!itemLine.empty()) lines.push_back(std::move(itemLine));
    }
    drawn.push_back(DrawTag(dc, POINT{at.x + 10, at.y - 18}, std::move(lines), traffic.target(i).callsign, items));
  }
  return drawn;
}
