// The few drawing steps every panel of the scope repeats (the product
// button, the menu, the LVP panel): a filled area, a 1 px frame, a line and
// a text's size. Each makes and deletes its own brush or pen and leaves the
// context as it found it. Host thread; no lock.
#pragma once

#include <string>

#include "platform/gdi/wintypes.h"

// The colours the panels share.
inline constexpr COLORREF kPanelBackground = RGB(52, 52, 54);
inline constexpr COLORREF kPanelBorder = RGB(110, 110, 114);
inline constexpr COLORREF kPanelTitleBar = RGB(70, 70, 72);
inline constexpr COLORREF kPanelText = RGB(216, 216, 220);
inline constexpr COLORREF kPanelGrey = RGB(140, 140, 144);  // values, notes, headers
inline constexpr COLORREF kPanelCloseMark = RGB(230, 150, 150);  // the "X" of a window

void FillArea(HDC dc, RECT area, COLORREF colour);
// A 1 px frame along the inside of `area` (the rectangle without a fill).
void DrawFrame(HDC dc, RECT area, COLORREF colour);
void DrawLine(HDC dc, POINT from, POINT to, COLORREF colour);
// `text` at (x, y) in `colour`, with the context's font and alignment.
void DrawPanelText(HDC dc, int x, int y, const std::string& text, COLORREF colour);

// The size of `text` in `font`; `fallback` without a font or when the font
// gives nothing.
SIZE MeasureText(HDC dc, HFONT font, const std::string& text, SIZE fallback);

// `text` shortened from its end, one character at a time, while it is longer
// than `keepChars` characters and wider than `width` in `font`.
std::string ShortenToWidth(HDC dc, HFONT font, std::string text, int width, std::size_t keepChars);

// `text` as it fits a column `width` px wide in `font`: unchanged when it
// fits; else cut from its end (a `marker` it already ends with taken off
// first) until it and `marker` fit, one character at least, then `marker`
// appended.
std::string FitToWidth(HDC dc, HFONT font, const std::string& text, int width, const std::string& marker);
