// The drawing record of a device context: what each call drew with.
#include "platform/gdi/recording.h"

#include <gtest/gtest.h>

#include "canvas.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/host_windows.h"
#include "platform/gdi/window.h"

namespace {

using gdirecord::Call;
using gdirecord::Shape;

// Stop both ends the recording and hands back its entries, so the calls are collected once and
// checked after the drawing. Four entries are expected, for Polyline, Ellipse, LineTo and
// TextOutA; selecting objects, moving the position and setting text state add none but show up in
// later entries.
TEST(DrawingRecord, HoldsEachCallWithItsPenBrushPointsAndText) {
  Canvas canvas(64, 64);
  HDC dc = canvas.dc();
  EXPECT_TRUE(gdirecord::Stop(dc).empty()) << "off until started";
  ASSERT_TRUE(gdirecord::Start(dc));

  const LOGBRUSH solid{BS_SOLID, RGB(255, 150, 30), 0};
  HPEN dashed = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, 3, &solid, 0, nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HFONT font = CreateFontA(16, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, "Tahoma");
  HGDIOBJ oldPen = SelectObject(dc, dashed);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const POINT line[3] = {{1, 2}, {30, 2}, {30, 40}};
  Polyline(dc, line, 3);
  // With the null pen the ellipse entry must report a pen that does not draw, while its brush is
  // still noted.
  SelectObject(dc, GetStockObject(NULL_PEN));
  Ellipse(dc, 10, 10, 20, 22);
  // The position set here becomes the first point of the LineTo entry, giving x from 5 to 9.
  MoveToEx(dc, 5, 5, nullptr);
  LineTo(dc, 9, 5);
  SetTextColor(dc, RGB(255, 224, 120));
  SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  TextOutA(dc, 32, 50, "*", 1);
  const std::vector<Call> calls = gdirecord::Stop(dc);
  // Drawn after Stop, so the second Stop must come back empty.
  Polyline(dc, line, 2);
  EXPECT_TRUE(gdirecord::Stop(dc).empty()) << "stopped";

  // Fatal on mismatch, because the checks below index all four entries.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].shape, Shape::kPolyline);
  EXPECT_EQ(calls[0].pen.style, PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT);
  EXPECT_EQ(calls[0].pen.width, 3);
  EXPECT_EQ(calls[0].pen.colour, RGB(255, 150, 30));
  ASSERT_EQ(calls[0].points.size(), 3u);
  EXPECT_EQ(calls[0].points[2].y, 40);
  EXPECT_EQ(calls[1].shape, Shape::kEllipse);
  EXPECT_FALSE(calls[1].pen.draws);
  EXPECT_EQ(calls[1].pen.style, PS_NULL);
  EXPECT_EQ(calls[1].brush.colour, RGB(1, 2, 3));
  EXPECT_EQ(calls[1].points[1].y, 22);
  EXPECT_EQ(calls[2].shape, Shape::kLine);
  EXPECT_EQ(calls[2].points[0].x, 5);
  EXPECT_EQ(calls[2].points[1].x, 9);
  EXPECT_EQ(calls[3].shape, Shape::kText);
  EXPECT_EQ(calls[3].text, "*");
  EXPECT_EQ(calls[3].textColour, RGB(255, 224, 120));
  EXPECT_EQ(calls[3].textAlign, TA_CENTER | TA_BASELINE);
  // No background mode was set above, so this is the context's default.
  EXPECT_EQ(calls[3].bkMode, OPAQUE);
  EXPECT_EQ(calls[3].fontHeight, 16);
  EXPECT_TRUE(calls[3].fontBold);
  EXPECT_EQ(canvas.At(15, 2), RGB(255, 150, 30)) << "recording draws as well";

  // The old objects go back first, since a selected pen, brush or font should not be deleted.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldFont);
  DeleteObject(dashed);
  DeleteObject(brush);
  DeleteObject(font);
}

// Creating a memory context from a recorded one adds an entry to the source's record, ahead of the
// blend. The bitmap calls on the memory context add none.
TEST(DrawingRecord, NotesBlendsAndTheMemoryContextsMadeLikeIt) {
  Canvas canvas(32, 32);
  ASSERT_TRUE(gdirecord::Start(canvas.dc()));
  HDC memory = CreateCompatibleDC(canvas.dc());
  HBITMAP bitmap = CreateCompatibleBitmap(memory, 4, 4);
  HGDIOBJ old = SelectObject(memory, bitmap);
  AlphaBlend(canvas.dc(), 3, 4, 4, 4, memory, 0, 0, 4, 4, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  const std::vector<Call> calls = gdirecord::Stop(canvas.dc());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].shape, Shape::kMemoryContext);
  EXPECT_EQ(calls[1].shape, Shape::kAlphaBlend);
  // The second point is the destination's far corner: left 3 plus width 4 gives 7.
  EXPECT_EQ(calls[1].points[1].x, 7);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

TEST(DrawingRecord, EndsWithItsContext) {
  HWND window = hostwin::CreateHostWindow({"recorded", nullptr, {0, 0}, 16, 16, 0, nullptr});
  HDC dc = GetDC(window);
  ASSERT_TRUE(gdirecord::Start(dc));
  ReleaseDC(window, dc);
  EXPECT_TRUE(gdirecord::Stop(dc).empty());
  // A released handle can't start a new recording.
  EXPECT_FALSE(gdirecord::Start(dc));
  DestroyWindow(window);
}

}  // namespace
