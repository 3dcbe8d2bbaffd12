/*
 * Turns lines of text runs into a tag on the screen. MeasureTag stores each run's size and the
 * padded box, PlaceTag picks a corner for a box of that size, and DrawTag paints there from the
 * stored sizes without measuring again. The fonts in the runs must therefore still exist when the
 * tag is drawn.
 */
#include "sim/tag_label.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "sim/contrast.h"

namespace {

constexpr int kPadX = 3;
constexpr int kPadY = 2;
constexpr int kItemGap = 6;
// How far a tag keeps from its aircraft's symbol.
constexpr int kGapX = 7;
constexpr int kGapY = 6;

void Fill(HDC dc, RECT area, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

// Strict comparisons: boxes that only share an edge do not overlap, so a tag ending at x = 50 may
// sit against one starting at 50.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RECT& a, const RECT& bounds) {
  return a.left >= bounds.left && a.top >= bounds.top && a.right <= bounds.right && a.bottom <= bounds.bottom;
}

}  // namespace

// Falls back to the light box when the text's contrast with the dark one is below
// kLegibleContrast.
COLORREF TagBackgroundFor(COLORREF text) {
  return ContrastRatio(text, kTagBox) >= kLegibleContrast ? kTagBox : kTagLightBox;
}

TagLayout MeasureTag(HDC dc, std::vector<std::vector<TagRun>> lines) {
  TagLayout layout;
  int width = 0, height = 0;
  for (std::vector<TagRun>& line : lines) {
    int lineWidth = 0, lineHeight = 0;
    // The gap goes between runs only: runs 30 and 20 wide make a line of 56, and a box of 62 with
    // the padding.
    for (std::size_t i = 0; i < line.size(); ++i) {
      HGDIOBJ old = SelectObject(dc, line[i].font);
      GetTextExtentPoint32A(dc, line[i].text.c_str(), static_cast<int>(line[i].text.size()), &line[i].size);
      SelectObject(dc, old);
      lineWidth += line[i].size.cx + (i > 0 ? kItemGap : 0);
      lineHeight = std::max<int>(lineHeight, line[i].size.cy);
    }
    width = std::max(width, lineWidth);
    height += lineHeight;
    layout.lineHeights.push_back(lineHeight);
  }
  layout.lines = std::move(lines);
  layout.box = SIZE{width + 2 * kPadX, height + 2 * kPadY};
  return layout;
}

POINT PlaceTag(POINT at, SIZE box, const std::vector<RECT>& taken, RECT bounds) {
  // The upper places reach kGapY below the aircraft's height. For an aircraft at (100, 100) and a
  // 40 by 20 box, right is 107, left 53, above 86 and below 106; the further places start at 64
  // and 128.
  const LONG right = at.x + kGapX, left = at.x - kGapX - box.cx;
  const LONG above = at.y - box.cy + kGapY, below = at.y + kGapY;
  const POINT places[] = {{right, above}, {right, below}, {left, above}, {left, below},
                          {right, above - box.cy - 2}, {right, below + box.cy + 2},
                          {left, above - box.cy - 2}, {left, below + box.cy + 2}};
  for (const POINT& p : places) {
    const RECT area{p.x, p.y, p.x + box.cx, p.y + box.cy};
    if (!Inside(area, bounds)) continue;
    if (std::none_of(taken.begin(), taken.end(), [&](const RECT& r) { return Overlap(area, r); })) return p;
  }
  return places[0];
}

DrawnTag DrawTag(HDC dc, POINT corner, const TagLayout& layout, const std::string& callsign,
                 const AircraftTagItems* items) {
  DrawnTag tag;
  tag.callsign = callsign;
  // Every item gets an entry first, with an empty area. A run that shows an item overwrites its
  // entry by index below, so run.item must be a valid index into these items.
  if (items)
    for (const TagItemText& item : items->items)
      tag.items.push_back({item.code, item.hasColour,
                           DrawnText{item.text, item.hasColour ? item.colour : kTagItemDefaultColour, kTagBox,
                                     RECT{0, 0, 0, 0}}});
  tag.area = RECT{corner.x, corner.y, corner.x + layout.box.cx, corner.y + layout.box.cy};
  Fill(dc, tag.area, kTagBox);
  HPEN pen = CreatePen(PS_SOLID, 1, kTagBorder);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  // The null brush makes Rectangle draw the border only and keep the fill.
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, tag.area.left, tag.area.top, tag.area.right, tag.area.bottom);
  // Both old objects go back before the pen is deleted, because GDI must not delete a pen that is
  // still selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);

  SetTextAlign(dc, TA_LEFT | TA_TOP);
  int y = corner.y + kPadY;
  for (std::size_t l = 0; l < layout.lines.size(); ++l) {
    int x = corner.x + kPadX;
    for (const TagRun& run : layout.lines[l]) {
      const RECT area{x, y, x + run.size.cx, y + layout.lineHeights[l]};
      const COLORREF background = TagBackgroundFor(run.colour);
      // The patch reaches one pixel past the text on each side, which stays within the padding and
      // the gap between runs.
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
    y += layout.lineHeights[l];
  }
  return tag;
}
