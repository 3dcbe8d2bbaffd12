// Text output, measurement and the text state of a device context.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/registry.h"
#include "platform/gdi/strokes.h"

using namespace gdi_internal;

namespace {

const FontData& FontOf(const DeviceContext& dc) { return std::get<FontData>(dc.font->data); }

// A null pointer is accepted only with a count of zero; a negative count fails, so DrawTextA,
// which takes -1, makes its own check.
bool ValidText(LPCSTR text, int count) { return count >= 0 && (text || count == 0); }

// Makes the context's font current in Cairo. Caller holds the registry mutex.
void UseFont(DeviceContext& dc, const FontData& font) {
  // appliedFont mirrors the font set in Cairo, so a change to one without the other would leave
  // text drawn in the wrong font.
  if (dc.appliedFont == font.font.get()) return;
  cairo_set_scaled_font(dc.cr.get(), font.font.get());
  dc.appliedFont = font.font.get();
}

// One line of UTF-8 text whose cell has its top-left corner at (left, top);
// with OPAQUE the cell is filled first. Caller holds the registry mutex.
void DrawLine(DeviceContext& dc, const FontData& font, const std::string& utf8, long left, long top,
              int width) {
  // Empty text paints nothing, not even an OPAQUE background.
  if (utf8.empty()) return;
  // Text is small: beyond the range Cairo draws correctly it cannot show.
  if (std::labs(left) > kSafeCoordinate || std::labs(top) > kSafeCoordinate) return;
  if (dc.bkMode == OPAQUE) {
    FillBox(dc, dc.bkColour, left, top, left + width, top + font.ascent + font.descent);
  }
  cairo_t* cr = dc.cr.get();
  UseFont(dc, font);
  SetColour(dc, dc.textColour);
  cairo_new_path(cr);
  // Cairo places glyphs by their baseline, which lies one ascent below the cell's top.
  cairo_move_to(cr, left, top + font.ascent);
  cairo_show_text(cr, utf8.c_str());
  // cairo_show_text leaves a current point after the last glyph; dropping it keeps it out of later
  // paths.
  cairo_new_path(cr);
}

// DrawTextA's text with its '&' prefixes resolved (no underlines are drawn).
std::string WithoutPrefixes(LPCSTR text, int count) {
  std::string out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    if (text[i] == '&') {
      // Steps onto the character after the '&' and copies it as it is: "&File" gives "File", "A &&
      // B" gives "A & B", and a final lone '&' vanishes.
      if (++i == count) break;
    }
    out.push_back(text[i]);
  }
  return out;
}

// Records a text call with the context's text state. Caller holds the
// registry mutex and has tested dc.record.
void RecordText(DeviceContext& dc, gdirecord::Shape shape, const POINT* points, int count,
                LPCSTR text, int length) {
  gdirecord::Call& call = RecordCall(dc, shape, points, count);
  call.text.assign(text, length);
  call.textColour = dc.textColour;
  call.textAlign = dc.textAlign;
  call.bkMode = dc.bkMode;
  const FontData& font = FontOf(dc);
  call.fontHeight = font.ascent + font.descent;
  call.fontBold = font.bold;
}

}  // namespace

UINT SetTextAlign(HDC dcHandle, UINT align) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return GDI_ERROR;
  const UINT previous = dc->textAlign;
  dc->textAlign = align;
  return previous;
}

UINT GetTextAlign(HDC dcHandle) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  return dc ? dc->textAlign : GDI_ERROR;
}

COLORREF SetTextColor(HDC dcHandle, COLORREF colour) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->textColour;
  // Drops the top byte, leaving 0x00BBGGRR: 0xFF123456 is stored as 0x00123456.
  dc->textColour = colour & 0x00FFFFFF;
  return previous;
}

COLORREF SetBkColor(HDC dcHandle, COLORREF colour) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return CLR_INVALID;
  const COLORREF previous = dc->bkColour;
  dc->bkColour = colour & 0x00FFFFFF;
  return previous;
}

int SetBkMode(HDC dcHandle, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return 0;
  const int previous = dc->bkMode;
  dc->bkMode = mode;
  return previous;
}

BOOL TextOutA(HDC dcHandle, int x, int y, LPCSTR text, int count) {
  if (!ValidText(text, count)) return FALSE;
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return FALSE;
  if (dc->record) {
    const POINT at{x, y};
    RecordText(*dc, gdirecord::Shape::kText, &at, 1, text, count);
  }
  const FontData& font = FontOf(*dc);
  // A buffer shared through the registry, so its contents hold only while the mutex is held.
  std::string& utf8 = reg->text;
  utf8.clear();
  AnsiToUtf8(text, count, utf8);

  // On the platform TA_CENTER (6) contains the bit of TA_RIGHT (2), and TA_BASELINE (24) that of
  // TA_BOTTOM (8), so the masked values are compared whole rather than tested as single bits.
  const UINT horizontal = dc->textAlign & TA_CENTER;
  const UINT vertical = dc->textAlign & TA_BASELINE;
  const bool updateCp = dc->textAlign & TA_UPDATECP;
  // Left-aligned transparent text that doesn't move the position needs no width, so the measuring
  // is skipped.
  const bool needWidth = horizontal != TA_LEFT || dc->bkMode == OPAQUE || updateCp;
  const int width = needWidth ? TextWidth(font, utf8.c_str()) : 0;
  if (updateCp) {
    x = dc->position.x;
    y = dc->position.y;
  }
  long left = x;
  // With x = 100 and a width of 31, right alignment starts at 69 and centring at 100 - 15 = 85.
  if (horizontal == TA_RIGHT) left = long(x) - width;
  if (horizontal == TA_CENTER) left = long(x) - width / 2;
  long top = y;
  // For y = 50, an ascent of 10 and a descent of 3, the cell's top is 37 for TA_BOTTOM and 40 for
  // TA_BASELINE.
  if (vertical == TA_BOTTOM) top = long(y) - (font.ascent + font.descent);
  if (vertical == TA_BASELINE) top = long(y) - font.ascent;
  DrawLine(*dc, font, utf8, left, top, width);
  if (updateCp) {
    // x holds the old position here, so left-aligned text moves it right by the width and
    // right-aligned text moves it left; centred text leaves it alone.
    if (horizontal == TA_LEFT) dc->position.x = x + width;
    if (horizontal == TA_RIGHT) dc->position.x = x - width;
  }
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dcHandle, LPCSTR text, int count, SIZE* size) {
  if (!size || !ValidText(text, count)) return FALSE;
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return FALSE;
  const FontData& font = FontOf(*dc);
  std::string& utf8 = reg->text;
  utf8.clear();
  AnsiToUtf8(text, count, utf8);
  size->cx = TextWidth(font, utf8.c_str());
  size->cy = font.ascent + font.descent;
  return TRUE;
}

int DrawTextA(HDC dcHandle, LPCSTR text, int count, RECT* rect, UINT format) {
  if (!rect || !text || count < -1) return 0;
  if (count == -1) count = static_cast<int>(std::strlen(text));
  std::string shown =
      (format & DT_NOPREFIX) ? std::string(text, count) : WithoutPrefixes(text, count);

  std::vector<std::string> lines;
  if (format & DT_SINGLELINE) {
    for (char& c : shown) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    lines.push_back(shown);
  } else {
    // Each '\n' ends a line and the rest is pushed too, so there is at least one line: "a\r\nb"
    // gives "a" and "b", "a\n" gives "a" and an empty line.
    size_t start = 0;
    while (true) {
      const size_t end = shown.find('\n', start);
      std::string line =
          shown.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }

  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return 0;
  if (dc->record && !(format & DT_CALCRECT)) {
    const POINT corners[2] = {POINT{rect->left, rect->top}, POINT{rect->right, rect->bottom}};
    RecordText(*dc, gdirecord::Shape::kDrawText, corners, 2, text, count);
  }
  const FontData& font = FontOf(*dc);
  const int cell = font.ascent + font.descent;
  std::vector<std::string> utf8(lines.size());
  std::vector<int> widths(lines.size());
  int widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    AnsiToUtf8(lines[i].data(), static_cast<int>(lines[i].size()), utf8[i]);
    widths[i] = TextWidth(font, utf8[i].c_str());
    widest = std::max(widest, widths[i]);
  }
  const int height = cell * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + height;
    return height;
  }

  long top = rect->top;
  if (format & DT_SINGLELINE) {
    // Between top 10 and bottom 40 a cell of 14 starts at 18 when centred and at 26 at the bottom;
    // DT_BOTTOM wins if both are set.
    if (format & DT_VCENTER) top = (long(rect->top) + rect->bottom - cell) / 2;
    if (format & DT_BOTTOM) top = long(rect->bottom) - cell;
  }
  cairo_t* cr = dc->cr.get();
  const bool clip = !(format & DT_NOCLIP);
  UseFont(*dc, font);  // before the save, so the restore keeps it current
  // The restore brings back the source the context had before the text.
  const COLORREF sourceBefore = dc->sourceColour;
  if (clip) {
    cairo_save(cr);
    // A path left from earlier drawing would otherwise become part of the clip.
    cairo_new_path(cr);
    cairo_rectangle(cr, ClampCoordinate(rect->left), ClampCoordinate(rect->top),
                    ClampCoordinate(rect->right) - ClampCoordinate(rect->left),
                    ClampCoordinate(rect->bottom) - ClampCoordinate(rect->top));
    cairo_clip(cr);
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    long left = rect->left;
    if ((format & DT_CENTER) == DT_CENTER) left = (long(rect->left) + rect->right - widths[i]) / 2;
    // Applies only without DT_CENTER, so centring wins when both flags are set.
    if ((format & (DT_CENTER | DT_RIGHT)) == DT_RIGHT) left = long(rect->right) - widths[i];
    DrawLine(*dc, font, utf8[i], left, top + long(i) * cell, widths[i]);
  }
  if (clip) {
    cairo_restore(cr);
    dc->sourceColour = sourceBefore;
  }
  if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) {
    // The distance from the rectangle's top to the text's bottom: a cell of 14 placed at 18 under
    // a top of 10 gives 22.
    return static_cast<int>(top + cell - rect->top);
  }
  return height;
}
