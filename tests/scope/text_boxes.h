// Where the texts of a recorded drawing lie: each text call's extent in the
// screen's font of that size and weight, placed by its alignment. For tests
// that no text leaves its panel or runs into another.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"
#include "scope/panel_paint.h"
#include "scope/scope_screen.h"

struct TextBox {
  std::string text;
  RECT box;
};

inline HFONT ScreenFontOf(const ScopeScreen& screen, const gdirecord::Call& call) {
  switch (call.fontHeight) {
    case 11: return screen.fontBold11;
    case 14: return screen.fontBold14;
    case 16: return screen.fontBold16;
    default: return call.fontBold ? screen.fontBold13 : screen.fontNormal13;
  }
}

inline std::vector<TextBox> TextBoxesOf(const ScopeScreen& screen, const std::vector<gdirecord::Call>& calls) {
  HDC measure = CreateCompatibleDC(nullptr);
  std::vector<TextBox> boxes;
  for (const gdirecord::Call& call : calls) {
    if (call.shape != gdirecord::Shape::kText || call.text.empty()) continue;
    const SIZE size = MeasureText(measure, ScreenFontOf(screen, call), call.text, SIZE{0, 0});
    const POINT at = call.points[0];
    const LONG left = (call.textAlign & TA_RIGHT) == TA_RIGHT    ? at.x - size.cx
                      : (call.textAlign & TA_CENTER) == TA_CENTER ? at.x - size.cx / 2
                                                                  : at.x;
    boxes.push_back({call.text, RECT{left, at.y, left + size.cx, at.y + size.cy}});
  }
  DeleteDC(measure);
  return boxes;
}

inline bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
