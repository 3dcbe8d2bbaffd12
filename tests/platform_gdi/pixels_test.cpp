// What lines, shapes and fills cover, pixel by pixel.
#include <gtest/gtest.h>

#include <climits>

#include "canvas.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);

HPEN GeometricPen(int width, DWORD caps, COLORREF colour, int dash = PS_SOLID) {
  const LOGBRUSH brush{BS_SOLID, colour, 0};
  return ExtCreatePen(PS_GEOMETRIC | dash | caps | PS_JOIN_ROUND, width, &brush, 0, nullptr);
}

// Draws with `pen` selected, then puts the old pen back and frees it.
template <class Draw>
void WithPen(Canvas& canvas, HPEN pen, Draw draw) {
  ASSERT_NE(pen, nullptr);
  HGDIOBJ old = SelectObject(canvas.dc(), pen);
  draw();
  SelectObject(canvas.dc(), old);
  EXPECT_TRUE(DeleteObject(pen));
}

TEST(GeometricPen, FourPixelRedLineCoversExactlyItsPixels) {
  struct Case {
    const char* name;
    POINT from, to;
    RECT covered;
  };
  // Even widths lie on pixel edges: a width-4 line along y = 20 covers rows
  // 18 to 21; flat ends stop at the points.
  const Case cases[] = {
      {"horizontal", {10, 20}, {40, 20}, {10, 18, 40, 22}},
      {"backwards", {40, 20}, {10, 20}, {10, 18, 40, 22}},
      {"vertical", {30, 5}, {30, 45}, {28, 5, 32, 45}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(64, 64);
    WithPen(canvas, GeometricPen(4, PS_ENDCAP_FLAT, kRed), [&] {
      MoveToEx(canvas.dc(), c.from.x, c.from.y, nullptr);
      EXPECT_TRUE(LineTo(canvas.dc(), c.to.x, c.to.y));
    });
    EXPECT_EQ(canvas.Lit(),
              PixelsIn(c.covered.left, c.covered.top, c.covered.right, c.covered.bottom));
    EXPECT_EQ(canvas.At(c.covered.left, c.covered.top), kRed);
  }
}

TEST(GeometricPen, RoundEndsReachHalfTheWidthPastThePoints) {
  Canvas canvas(64, 64);
  WithPen(canvas, GeometricPen(4, PS_ENDCAP_ROUND, kRed), [&] {
    const POINT line[] = {{10, 20}, {40, 20}};
    EXPECT_TRUE(Polyline(canvas.dc(), line, 2));
  });
  EXPECT_EQ(canvas.LitBox(), (RECT{8, 18, 42, 22}));
  EXPECT_EQ(canvas.At(8, 19), kRed);
  EXPECT_EQ(canvas.At(8, 18), RGB(0, 0, 0));  // the corner is rounded off
}

TEST(GeometricPen, DashedAndDottedPensLeaveGaps) {
  struct Case {
    const char* name;
    HPEN pen;
  };
  const Case cases[] = {
      {"cosmetic dot", CreatePen(PS_DOT, 1, kRed)},
      {"cosmetic dash", CreatePen(PS_DASH, 1, kRed)},
      {"geometric dash, flat", GeometricPen(2, PS_ENDCAP_FLAT, kRed, PS_DASH)},
      {"geometric dash, round", GeometricPen(2, PS_ENDCAP_ROUND, kRed, PS_DASH)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(100, 10);
    WithPen(canvas, c.pen, [&] {
      MoveToEx(canvas.dc(), 0, 5, nullptr);
      LineTo(canvas.dc(), 100, 5);
    });
    int lit = 0;
    int gaps = 0;
    for (int x = 0; x < 100; ++x) {
      const bool on = canvas.At(x, 5) == kRed;
      lit += on;
      gaps += (x > 0 && !on && canvas.At(x - 1, 5) == kRed);
    }
    EXPECT_GT(lit, 30);
    EXPECT_GE(gaps, 3);
  }
}

TEST(ThinPen, OnePixelLinesCoverWholePixelsAndLeaveOutTheLastPoint) {
  struct Case {
    const char* name;
    std::vector<POINT> points;
    std::set<std::pair<int, int>> covered;
  };
  const Case cases[] = {
      {"rightwards", {{2, 5}, {9, 5}}, PixelsIn(2, 5, 9, 6)},
      {"leftwards", {{9, 5}, {2, 5}}, PixelsIn(3, 5, 10, 6)},
      {"downwards", {{4, 1}, {4, 7}}, PixelsIn(4, 1, 5, 7)},
      {"diagonal", {{2, 2}, {7, 7}}, {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
      {"corner",
       {{2, 2}, {8, 2}, {8, 6}},
       [] {
         auto p = PixelsIn(2, 2, 9, 3);
         for (int y = 3; y < 6; ++y) p.insert({8, y});
         return p;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(16, 12);
    WithPen(canvas, CreatePen(PS_SOLID, 1, kRed),
            [&] { EXPECT_TRUE(Polyline(canvas.dc(), c.points.data(), int(c.points.size()))); });
    EXPECT_EQ(canvas.Lit(), c.covered);
  }
}

TEST(ThinPen, LineToContinuesFromTheCurrentPosition) {
  Canvas canvas(16, 12);
  WithPen(canvas, CreatePen(PS_SOLID, 1, kRed), [&] {
    POINT previous{-1, -1};
    MoveToEx(canvas.dc(), 2, 2, &previous);
    EXPECT_EQ(previous.x, 0);
    LineTo(canvas.dc(), 8, 2);
    LineTo(canvas.dc(), 8, 6);
  });
  auto expected = PixelsIn(2, 2, 8, 3);
  for (int y = 2; y < 6; ++y) expected.insert({8, y});
  EXPECT_EQ(canvas.Lit(), expected);
}

TEST(Fills, RightAndBottomEdgesAreExclusive) {
  struct Case {
    const char* name;
    void (*draw)(HDC dc);
    std::set<std::pair<int, int>> covered;
  };
  const Case cases[] = {
      {"FillRect",
       [](HDC dc) {
         const RECT r{2, 3, 7, 9};
         HBRUSH brush = CreateSolidBrush(kRed);
         EXPECT_NE(FillRect(dc, &r, brush), 0);
         DeleteObject(brush);
       },
       PixelsIn(2, 3, 7, 9)},
      {"Rectangle without a pen",
       [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         HGDIOBJ old = SelectObject(dc, GetStockObject(WHITE_BRUSH));
         EXPECT_TRUE(Rectangle(dc, 2, 3, 7, 9));
         SelectObject(dc, old);
       },
       PixelsIn(2, 3, 7, 9)},
      {"Rectangle frame",
       [](HDC dc) {
         SelectObject(dc, GetStockObject(WHITE_PEN));
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         EXPECT_TRUE(Rectangle(dc, 2, 3, 7, 9));
       },
       [] {
         auto frame = PixelsIn(2, 3, 7, 9);
         for (const auto& p : PixelsIn(3, 4, 6, 8)) frame.erase(p);
         return frame;
       }()},
      {"Rectangle corners in any order",
       [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         EXPECT_TRUE(Rectangle(dc, 7, 9, 2, 3));
       },
       PixelsIn(2, 3, 7, 9)},
      {"Polygon without a pen",
       [](HDC dc) {
         SelectObject(dc, GetStockObject(NULL_PEN));
         const POINT square[] = {{2, 3}, {7, 3}, {7, 9}, {2, 9}};
         EXPECT_TRUE(Polygon(dc, square, 4));
       },
       PixelsIn(2, 3, 7, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(12, 12);
    c.draw(canvas.dc());
    EXPECT_EQ(canvas.Lit(), c.covered);
  }
}

TEST(Fills, WideRectangleFrameStaysInsideTheBox) {
  Canvas canvas(20, 20);
  WithPen(canvas, CreatePen(PS_SOLID, 2, kRed), [&] {
    SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    Rectangle(canvas.dc(), 3, 3, 13, 11);
  });
  auto frame = PixelsIn(3, 3, 13, 11);
  for (const auto& p : PixelsIn(5, 5, 11, 9)) frame.erase(p);
  EXPECT_EQ(canvas.Lit(), frame);
}

TEST(Fills, EllipseFillsItsBoxSymmetrically) {
  Canvas canvas(32, 32);
  WithPen(canvas, CreatePen(PS_SOLID, 1, kRed), [&] {
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(canvas.dc(), brush);
    EXPECT_TRUE(Ellipse(canvas.dc(), 10, 10, 20, 20));
    SelectObject(canvas.dc(), old);
    DeleteObject(brush);
  });
  EXPECT_EQ(canvas.LitBox(), (RECT{10, 10, 20, 20}));
  EXPECT_EQ(canvas.At(15, 15), RGB(0, 0, 255));  // brush inside
  EXPECT_EQ(canvas.At(10, 15), kRed);            // pen on the edge
  for (const auto& [x, y] : canvas.Lit()) {
    EXPECT_EQ(canvas.At(29 - x, y), canvas.At(x, y)) << x << "," << y;
    EXPECT_EQ(canvas.At(x, 29 - y), canvas.At(x, y)) << x << "," << y;
  }
}

TEST(Fills, NullPenAndNullBrushDrawNothing) {
  Canvas canvas(16, 16);
  SelectObject(canvas.dc(), GetStockObject(NULL_PEN));
  SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
  const POINT line[] = {{1, 1}, {10, 10}};
  Polyline(canvas.dc(), line, 2);
  Ellipse(canvas.dc(), 2, 2, 12, 12);
  Rectangle(canvas.dc(), 2, 2, 12, 12);
  const RECT all{0, 0, 16, 16};
  FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
  EXPECT_TRUE(canvas.Lit().empty());
}

TEST(Clipping, DrawingStaysInTheClipUntilItIsRemoved) {
  Canvas canvas(16, 16);
  HRGN region = CreateRectRgn(5, 4, 10, 12);
  EXPECT_EQ(SelectClipRgn(canvas.dc(), region), SIMPLEREGION);
  EXPECT_TRUE(DeleteObject(region));  // the context keeps its own copy
  HBRUSH brush = CreateSolidBrush(kRed);
  const RECT all{0, 0, 16, 16};
  FillRect(canvas.dc(), &all, brush);
  EXPECT_EQ(canvas.Lit(), PixelsIn(5, 4, 10, 12));

  EXPECT_NE(SelectClipRgn(canvas.dc(), nullptr), RGN_ERROR);
  FillRect(canvas.dc(), &all, brush);
  EXPECT_EQ(canvas.Lit(), PixelsIn(0, 0, 16, 16));
  DeleteObject(brush);
}

TEST(FarCoordinates, AreCutBeforeTheyReachTheRasteriser) {
  Canvas canvas(32, 16);
  WithPen(canvas, CreatePen(PS_SOLID, 1, kRed), [&] {
    const POINT line[] = {{2, 5}, {1000000000, 5}};
    Polyline(canvas.dc(), line, 2);
  });
  EXPECT_EQ(canvas.Lit(), PixelsIn(2, 5, 32, 6));

  Canvas filled(32, 16);
  SelectObject(filled.dc(), GetStockObject(NULL_PEN));
  const POINT band[] = {{2, 2}, {INT_MAX, 2}, {INT_MAX, 6}, {2, 6}};
  Polygon(filled.dc(), band, 4);
  const RECT huge{INT_MIN, 10, INT_MAX, 12};
  FillRect(filled.dc(), &huge, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  auto expected = PixelsIn(2, 2, 32, 6);
  for (const auto& p : PixelsIn(0, 10, 32, 12)) expected.insert(p);
  EXPECT_EQ(filled.Lit(), expected);
}

TEST(FarCoordinates, FramesAndClipsReachingFarOutsideStayExact) {
  Canvas canvas(32, 16);
  WithPen(canvas, CreatePen(PS_SOLID, 1, kRed), [&] {
    SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
    EXPECT_TRUE(Rectangle(canvas.dc(), INT_MIN, 3, INT_MAX, 5));
  });
  EXPECT_EQ(canvas.Lit(), PixelsIn(0, 3, 32, 5));

  Canvas clipped(32, 16);
  HRGN everything = CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  SelectClipRgn(clipped.dc(), everything);
  DeleteObject(everything);
  const RECT all{0, 0, 32, 16};
  FillRect(clipped.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(clipped.Lit(), PixelsIn(0, 0, 32, 16));
}

}  // namespace
