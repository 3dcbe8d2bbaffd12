/*
 * Small GDI helpers that draw panel shapes and measure or shorten text. The shape helpers put back
 * the old objects before deleting their own, and both shortening functions measure again through
 * MeasureText after each character they drop.
 */
#include "scope/panel_paint.h"

#include "platform/gdi/gdi.h"

void FillArea(HDC dc, RECT area, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
}

void DrawFrame(HDC dc, RECT area, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, area.left, area.top, area.right, area.bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void DrawLine(HDC dc, POINT from, POINT to, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, from.x, from.y, nullptr);
  // LineTo stops just short of its end point, so the pixel at `to` is not painted.
  LineTo(dc, to.x, to.y);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

// The text colour stays set afterwards; a caller that needs the old one saves and restores it.
void DrawPanelText(HDC dc, int x, int y, const std::string& text, COLORREF colour) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

SIZE MeasureText(HDC dc, HFONT font, const std::string& text, SIZE fallback) {
  if (!font) return fallback;
  HGDIOBJ before = SelectObject(dc, font);
  SIZE size{0, 0};
  // Empty text has no width and so also yields the fallback.
  if (!GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size) || size.cx <= 0)
    size = fallback;
  SelectObject(dc, before);
  return size;
}

std::string ShortenToWidth(HDC dc, HFONT font, std::string text, int width, std::size_t keepChars) {
  while (text.size() > keepChars && MeasureText(dc, font, text, SIZE{0, 0}).cx > width) text.pop_back();
  return text;
}

std::string FitToWidth(HDC dc, HFONT font, const std::string& text, int width, const std::string& marker) {
  if (MeasureText(dc, font, text, SIZE{0, 0}).cx <= width) return text;
  std::string cut = text;
  // Prevents a doubled marker: with "..", "ALPHA.." is cut from "ALPHA", not from "ALPHA..".
  if (!marker.empty() && cut.size() > marker.size() && cut.compare(cut.size() - marker.size(), marker.size(), marker) == 0)
    cut.resize(cut.size() - marker.size());
  while (cut.size() > 1 && MeasureText(dc, font, cut + marker, SIZE{0, 0}).cx > width) cut.pop_back();
  return cut + marker;
}
