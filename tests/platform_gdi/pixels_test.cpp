// What lines, shapes and fills cover, pixel by pixel.
#include <gtest/gtest.h>

#include <cairo.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "canvas.h"
#include "platform/gdi/gdi.h"

namespace {

// Pins down which pixels lines, frames, fills and ellipses cover, by drawing on a black canvas and
// comparing the lit pixels with a set built by hand. Pens go through WithPen, which selects them,
// runs the drawing and frees them. Ellipses are compared with a second drawing made directly in
// Cairo, so that reference has to follow the same path, inset and dash rules as the layer. The
// last tests cover clipping and coordinates near the limits of int, where the visible part must
// still be exact.
constexpr COLORREF kRed = RGB(255, 0, 0);

// Joins are always round, and the dash style defaults to a solid line. The caller owns the
// returned pen, and the tests hand it to WithPen, which deletes it.
HPEN GeometricPen(int width, DWORD caps, COLORREF colour, int dash = PS_SOLID) {
  const LOGBRUSH brush{BS_SOLID, colour, 0};
  return ExtCreatePen(PS_GEOMETRIC | dash | caps | PS_JOIN_ROUND, width, &brush, 0, nullptr);
}

// Draws with `pen` selected, then puts the old pen back and frees it.
template <class Draw>
void WithPen(Canvas& canvas, HPEN pen, Draw draw) {
  // A failed assertion returns from this helper only: the drawing is skipped, but the calling test
  // goes on to its own checks.
  ASSERT_NE(pen, nullptr);
  HGDIOBJ old = SelectObject(canvas.dc(), pen);
  draw();
  // The old pen must be back before the deletion, which fails for a selected pen. The check on
  // DeleteObject therefore also catches a drawing step that selected another pen and left this one
  // in use elsewhere.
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
    // A vertical line at x = 30 covers columns 30 - 2 to 30 + 1, and with flat ends rows 5 to 44.
    // Drawing backwards gives the same pixels, unlike with the one-pixel pens further down, where
    // the last point is left out.
    WithPen(canvas, GeometricPen(4, PS_ENDCAP_FLAT, kRed), [&] {
      MoveToEx(canvas.dc(), c.from.x, c.from.y, nullptr);
      EXPECT_TRUE(LineTo(canvas.dc(), c.to.x, c.to.y));
    });
    EXPECT_EQ(canvas.Lit(),
              PixelsIn(c.covered.left, c.covered.top, c.covered.right, c.covered.bottom));
    // The lit set only tells black from not black, so the colour is checked separately.
    EXPECT_EQ(canvas.At(c.covered.left, c.covered.top), kRed);
  }
}

TEST(GeometricPen, RoundEndsReachHalfTheWidthPastThePoints) {
  Canvas canvas(64, 64);
  WithPen(canvas, GeometricPen(4, PS_ENDCAP_ROUND, kRed), [&] {
    const POINT line[] = {{10, 20}, {40, 20}};
    EXPECT_TRUE(Polyline(canvas.dc(), line, 2));
  });
  // The round ends add half the width, 2 pixels, on both sides: 10 - 2 = 8 and 40 + 2 = 42. Across
  // the line the box is 20 - 2 to 20 + 2.
  EXPECT_EQ(canvas.LitBox(), (RECT{8, 18, 42, 22}));
  EXPECT_EQ(canvas.At(8, 19), kRed);
  EXPECT_EQ(canvas.At(8, 18), RGB(0, 0, 0));  // the corner is rounded off
}

TEST(GeometricPen, DashedAndDottedPensLeaveGaps) {
  struct Case {
    const char* name;
    HPEN pen;
  };
  // The pens are created while the table is built, and each is freed by WithPen when its case
  // runs, so a case can be drawn only once.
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
      // Counts the steps from a lit pixel to an unlit one, so a gap counts once however long it
      // is: on, on, off, off, on, off gives two. The test on x keeps the first column from looking
      // at a pixel outside the canvas.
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
  // Direction matters because the end point is not drawn. From 2 to 9 lights columns 2 to 8, while
  // from 9 to 2 lights 9 down to 3.
  const Case cases[] = {
      {"rightwards", {{2, 5}, {9, 5}}, PixelsIn(2, 5, 9, 6)},
      {"leftwards", {{9, 5}, {2, 5}}, PixelsIn(3, 5, 10, 6)},
      {"downwards", {{4, 1}, {4, 7}}, PixelsIn(4, 1, 5, 7)},
      {"diagonal", {{2, 2}, {7, 7}}, {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}},
      {"corner",
       {{2, 2}, {8, 2}, {8, 6}},
       [] {
         // The corner (8, 2) is lit because the second segment starts there, so the row runs
         // through column 8. The final point (8, 6) is left out, so the column stops at row 5.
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
    // A new context starts with its current position at the origin, and MoveToEx hands back that
    // earlier position.
    EXPECT_EQ(previous.x, 0);
    LineTo(canvas.dc(), 8, 2);
    LineTo(canvas.dc(), 8, 6);
  });
  // The first LineTo leaves out (8, 2), but the second starts there and draws it, so the joint has
  // no hole. That is why the row ends at column 7 and the column begins at row 2.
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
         // Without a pen the brush reaches the whole box, so the result equals a FillRect of the
         // same corners. Stock objects need no deletion, so the pen can simply stay selected.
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
         // The frame is the whole box minus the same box shrunk by one pixel on every side.
         auto frame = PixelsIn(2, 3, 7, 9);
         for (const auto& p : PixelsIn(3, 4, 6, 8)) frame.erase(p);
         return frame;
       }()},
      {"Rectangle corners in any order",
       [](HDC dc) {
         // No brush is selected in this case, so the context's default brush does the filling, and
         // it must not be black for the pixels to count as lit.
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
  // A pen centred on the edge would spill one pixel outside the box. The frame is pulled inwards
  // instead, so the two-pixel band runs from 3 to 4 on the left and from 11 to 12 on the right.
  auto frame = PixelsIn(3, 3, 13, 11);
  for (const auto& p : PixelsIn(5, 5, 11, 9)) frame.erase(p);
  EXPECT_EQ(canvas.Lit(), frame);
}

// A solid frame up to 3 px wide (or a mitred one of any width) is the band
// of whole pixels just inside the box's edges, corners included, however
// small the box.
TEST(Fills, SolidFramesAreTheBandInsideTheEdges) {
  struct Case {
    const char* name;
    int width;
    bool mitred;
  };
  const Case cases[] = {{"1 px", 1, false}, {"2 px", 2, false}, {"3 px", 3, false}, {"5 px mitred", 5, true}};
  const SIZE sizes[] = {{1, 1}, {2, 5}, {3, 3}, {4, 9}, {6, 6}, {7, 8}, {11, 6}, {13, 12}};
  for (const Case& c : cases) {
    for (const SIZE& size : sizes) {
      Canvas canvas(24, 24);
      const LOGBRUSH colour{BS_SOLID, kRed, 0};
      HPEN pen = c.mitred ? ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, c.width, &colour, 0,
                                         nullptr)
                          : CreatePen(PS_SOLID, c.width, kRed);
      WithPen(canvas, pen, [&] {
        SelectObject(canvas.dc(), GetStockObject(NULL_BRUSH));
        Rectangle(canvas.dc(), 4, 5, 4 + size.cx, 5 + size.cy);
      });
      auto band = PixelsIn(4, 5, 4 + size.cx, 5 + size.cy);
      // Removes the hole inside the band. For 13x12 and width 5 it spans columns 9 to 11 and rows
      // 10 to 11. When the box is too small, as 3x3 is for width 2, the left bound 6 passes the
      // right bound 5, PixelsIn returns nothing, and the whole box is expected to be lit.
      for (const auto& p : PixelsIn(4 + c.width, 5 + c.width, 4 + size.cx - c.width, 5 + size.cy - c.width))
        band.erase(p);
      EXPECT_EQ(canvas.Lit(), band) << c.name << ", " << size.cx << "x" << size.cy;
    }
  }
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
    // The box covers pixels 10 to 19, so the mirror image of x is 10 + 19 - x = 29 - x. The same
    // holds for y.
    EXPECT_EQ(canvas.At(29 - x, y), canvas.At(x, y)) << x << "," << y;
    EXPECT_EQ(canvas.At(x, 29 - y), canvas.At(x, y)) << x << "," << y;
  }
}

// The ellipse as the rasteriser draws it straight from its path: fill, then
// the outline inset by half the pen's width, no smoothing, even-odd.
struct EllipsePen {
  const char* name;
  // False stands for the null pen: nothing is stroked, and the width plays no part in the inset.
  bool draws;
  int width;
  bool dashed;  // geometric dash with flat ends
};

// The path the layer builds for an ellipse: four Bezier quarters.
void AddBezierEllipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  // This is 4/3 * (sqrt(2) - 1), the usual control point distance that makes one cubic curve
  // follow a quarter circle closely.
  constexpr double k = 0.5522847498307936;
  // The starting point and direction matter as well as the shape, because a dash pattern is laid
  // out from the beginning of the path. Starting elsewhere would move the gaps of a dashed
  // outline.
  cairo_move_to(cr, cx + rx, cy);
  cairo_curve_to(cr, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  cairo_curve_to(cr, cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  cairo_curve_to(cr, cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  cairo_curve_to(cr, cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  cairo_close_path(cr);
}

// Draws the reference ellipse on a fresh black Cairo surface, with a red outline and a blue fill,
// and returns its pixels row by row as COLORREF values. Pixel (x, y) is at index y * canvasWidth +
// x. A null clip means the whole surface.
std::vector<std::uint32_t> RasterisedEllipse(int canvasWidth, int canvasHeight, RECT box, const EllipsePen& pen,
                                             bool fill, const RECT* clip) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, canvasWidth, canvasHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  if (clip) {
    cairo_rectangle(cr, clip->left, clip->top, clip->right - clip->left, clip->bottom - clip->top);
    cairo_clip(cr);
  }
  // A stroke spreads half its width to either side of the path, so the path moves in by that much.
  // In a 10-pixel box with a 2-pixel pen the radius is 5 - 1 = 4, and the stroke reaches from 3 to
  // 5, just touching the box.
  const double inset = pen.draws ? pen.width / 2.0 : 0.0;
  const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
  const double rx = (box.right - box.left) / 2.0 - inset, ry = (box.bottom - box.top) / 2.0 - inset;
  // A 6x6 box with a 6-pixel pen ends up here, since 3 - 3 leaves no radius.
  if (rx <= 0 || ry <= 0) {
    // Too small for its pen: the box filled with the pen's colour.
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_set_source_rgb(cr, pen.draws ? 1 : 0, 0, pen.draws ? 0 : 1);
    if (pen.draws || fill) cairo_fill(cr);
  } else {
    AddBezierEllipse(cr, cx, cy, rx, ry);
    if (fill) {
      cairo_set_source_rgb(cr, 0, 0, 1);
      // Keeps the path after filling, because the stroke below runs along the same one.
      cairo_fill_preserve(cr);
    }
    if (pen.draws) {
      cairo_set_line_width(cr, pen.width);
      // The outline is closed and has no open ends, so caps can show only at the ends of dashes.
      // Round caps there would eat into the gaps.
      cairo_set_line_cap(cr, pen.width == 1 || pen.dashed ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      // Dashes scale with the pen: 3 widths on and 1 off, so a 2-pixel pen draws 6 and skips 2.
      const double dashes[2] = {3.0 * pen.width, 1.0 * pen.width};
      if (pen.dashed) cairo_set_dash(cr, dashes, 2, 0);
      cairo_set_source_rgb(cr, 1, 0, 0);
      cairo_stroke(cr);
    }
  }
  cairo_new_path(cr);
  cairo_destroy(cr);
  // Cairo may hold back drawing, so the surface has to be flushed before its memory is read
  // directly.
  cairo_surface_flush(surface);
  std::vector<std::uint32_t> pixels;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < canvasHeight; ++y) {
    for (int x = 0; x < canvasWidth; ++x) {
      std::uint32_t pixel;
      // Cairo keeps such a pixel as a 32-bit word with red in bits 16 to 23 and an unused top
      // byte. A COLORREF has red in its lowest byte, so the channels are taken apart and put
      // together anew.
      std::memcpy(&pixel, data + y * stride + x * 4, sizeof pixel);
      // 0x00RRGGBB as a COLORREF.
      pixels.push_back(RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF));
    }
  }
  cairo_surface_destroy(surface);
  return pixels;
}

// Small ellipses are drawn through masks made once per shape: the same
// pixels as the rasteriser sets from the path, wherever the box lies (half
// off the surface, under a clip), for every pen and brush kind, and the same
// for a box too large for a mask.
TEST(Fills, EllipsesSetTheSamePixelsAsTheirPath) {
  constexpr int kWidth = 100, kHeight = 80;
  const EllipsePen pens[] = {{"no pen", false, 1, false}, {"1 px", true, 1, false},  {"2 px", true, 2, false},
                             {"3 px", true, 3, false},    {"dashed 2 px", true, 2, true}, {"6 px", true, 6, false}};
  const SIZE sizes[] = {{6, 6}, {10, 10}, {7, 5}, {13, 9}, {16, 16}, {31, 24}, {70, 50}};
  // Besides two places well inside, the boxes hang over the left edge at x = -3, over the top at y
  // = -5, and over the right and bottom from (94, 76), where only 6 columns and 4 rows remain
  // visible.
  const POINT corners[] = {{5, 5}, {-3, 4}, {kWidth - 6, kHeight - 4}, {20, -5}, {44, 30}};
  const RECT clip{8, 8, 60, 50};
  for (const EllipsePen& pen : pens) {
    for (const bool fill : {false, true}) {
      for (const bool clipped : {false, true}) {
        Canvas canvas(kWidth, kHeight);
        if (clipped) {
          HRGN region = CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom);
          SelectClipRgn(canvas.dc(), region);
          DeleteObject(region);
        }
        const LOGBRUSH dash{BS_SOLID, kRed, 0};
        // The null pen is a stock object while the others are created here, so the clean-up below
        // deletes the pen only when it draws. The brush follows the same rule.
        HPEN hpen = !pen.draws ? static_cast<HPEN>(GetStockObject(NULL_PEN))
                    : pen.dashed ? ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT, pen.width, &dash, 0, nullptr)
                                 : CreatePen(PS_SOLID, pen.width, kRed);
        HBRUSH brush = fill ? CreateSolidBrush(RGB(0, 0, 255)) : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
        HGDIOBJ oldPen = SelectObject(canvas.dc(), hpen);
        HGDIOBJ oldBrush = SelectObject(canvas.dc(), brush);
        for (const SIZE& size : sizes) {
          for (const POINT& at : corners) {
            const RECT box{at.x, at.y, at.x + size.cx, at.y + size.cy};
            const RECT black{0, 0, kWidth, kHeight};
            // The clip is lifted before the canvas is wiped, since the black fill would otherwise
            // reach only the pixels inside it. It is set again afterwards for the ellipse.
            SelectClipRgn(canvas.dc(), nullptr);
            FillRect(canvas.dc(), &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            if (clipped) {
              HRGN region = CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom);
              SelectClipRgn(canvas.dc(), region);
              DeleteObject(region);
            }
            // Twice: the second copy comes from the mask the first one made.
            for (int pass = 0; pass < 2; ++pass) {
              // The second pass draws over the first without a wipe. The colours are opaque, so
              // the expected picture stays the same.
              Ellipse(canvas.dc(), box.left, box.top, box.right, box.bottom);
              const std::vector<std::uint32_t> expected =
                  RasterisedEllipse(kWidth, kHeight, box, pen, fill, clipped ? &clip : nullptr);
              int wrong = 0;
              for (int y = 0; y < kHeight; ++y) {
                // Mismatches are summed so that a bad combination gives one message naming pen,
                // size and place, instead of one for each pixel.
                for (int x = 0; x < kWidth; ++x) wrong += canvas.At(x, y) != expected[y * kWidth + x];
              }
              EXPECT_EQ(wrong, 0) << pen.name << (fill ? ", filled" : "") << (clipped ? ", clipped" : "") << ", "
                                  << size.cx << "x" << size.cy << " at " << at.x << "," << at.y << ", pass "
                                  << pass;
            }
          }
        }
        SelectObject(canvas.dc(), oldPen);
        SelectObject(canvas.dc(), oldBrush);
        if (pen.draws) DeleteObject(hpen);
        if (fill) DeleteObject(brush);
      }
    }
  }
}

// A small ellipse in any colour sets what Cairo sets drawing its path in
// that colour, on the bitmaps of both kinds the layer makes: 24-bit colour
// (CreateCompatibleBitmap) and 32-bit with alpha (CreateDIBSection), whose
// every byte, alpha too, is compared.
TEST(Fills, SmallEllipsesSetEveryColourAsCairoDoes) {
  constexpr int kSide = 16;
  const RECT box{4, 3, 12, 11};
  Canvas canvas(kSide, kSide);
  DibCanvas dib(kSide, kSide);
  int wrong[2] = {0, 0};  // compatible bitmap, DIB section
  for (int v = 0; v < 256; ++v) {
    // Over the loop the fill's three channels each take all 256 values, in different orders. For v
    // = 1 the fill is (1, 254, 91) and the line is (254, 0, 7), so swapped channels or a wrong
    // rounding would show.
    const COLORREF fill = RGB(v, 255 - v, v ^ 0x5A);
    const COLORREF line = RGB(255 - v, v / 2, (v * 7) & 0xFF);
    for (int kind = 0; kind < 2; ++kind) {
      HDC dc = kind == 0 ? canvas.dc() : dib.dc();
      // Both start from the same pixels as Cairo's surface below: all zero.
      if (kind == 0) {
        const RECT all{0, 0, kSide, kSide};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      } else {
        for (int y = 0; y < kSide; ++y) {
          // The DIB is cleared byte by byte because FillRect would set alpha to 255 even for
          // black, and the pixels around the ellipse would then differ from Cairo's zeros.
          for (int x = 0; x < kSide; ++x) dib.Set(x, y, 0, 0, 0, 0);
        }
      }
      HPEN pen = CreatePen(PS_SOLID, 1, line);
      HBRUSH brush = CreateSolidBrush(fill);
      HGDIOBJ oldPen = SelectObject(dc, pen);
      HGDIOBJ oldBrush = SelectObject(dc, brush);
      Ellipse(dc, box.left, box.top, box.right, box.bottom);
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      DeleteObject(pen);
      DeleteObject(brush);

      cairo_surface_t* surface =
          cairo_image_surface_create(kind == 0 ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, kSide, kSide);
      cairo_t* cr = cairo_create(surface);
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      // The box spans 4 to 12 and 3 to 11, so its centre is (8, 7). The radius is 4 less half of
      // the one-pixel pen, which gives 3.5.
      AddBezierEllipse(cr, 8, 7, 3.5, 3.5);
      cairo_set_source_rgb(cr, GetRValue(fill) / 255.0, GetGValue(fill) / 255.0, GetBValue(fill) / 255.0);
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, 1);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      cairo_set_source_rgb(cr, GetRValue(line) / 255.0, GetGValue(line) / 255.0, GetBValue(line) / 255.0);
      cairo_stroke(cr);
      cairo_surface_flush(surface);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
          const unsigned char* expected = data + y * stride + x * 4;  // B, G, R, A
          if (kind == 0) {
            wrong[0] += canvas.At(x, y) != RGB(expected[2], expected[1], expected[0]);
          } else {
            wrong[1] += std::memcmp(dib.Bytes(x, y), expected, 4) != 0;  // alpha too
          }
        }
      }
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  }
  EXPECT_EQ(wrong[0], 0) << "compatible bitmap";
  EXPECT_EQ(wrong[1], 0) << "32-bit DIB section";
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
  // Here the brush comes as an argument and not from the context, so this is a separate path that
  // must also draw nothing.
  FillRect(canvas.dc(), &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH)));
  EXPECT_TRUE(canvas.Lit().empty());
}

TEST(Clipping, DrawingStaysInTheClipUntilItIsRemoved) {
  Canvas canvas(16, 16);
  HRGN region = CreateRectRgn(5, 4, 10, 12);
  // The return value tells the shape of the clip, and a single rectangle is a simple region.
  EXPECT_EQ(SelectClipRgn(canvas.dc(), region), SIMPLEREGION);
  EXPECT_TRUE(DeleteObject(region));  // the context keeps its own copy
  HBRUSH brush = CreateSolidBrush(kRed);
  const RECT all{0, 0, 16, 16};
  FillRect(canvas.dc(), &all, brush);
  EXPECT_EQ(canvas.Lit(), PixelsIn(5, 4, 10, 12));

  // A null region removes the clip altogether, so the next fill reaches all 16x16 pixels again.
  EXPECT_NE(SelectClipRgn(canvas.dc(), nullptr), RGN_ERROR);
  FillRect(canvas.dc(), &all, brush);
  EXPECT_EQ(canvas.Lit(), PixelsIn(0, 0, 16, 16));
  DeleteObject(brush);
}

TEST(FarCoordinates, AreCutBeforeTheyReachTheRasteriser) {
  Canvas canvas(32, 16);
  WithPen(canvas, CreatePen(PS_SOLID, 1, kRed), [&] {
    // Cairo stores coordinates in 24.8 fixed point, which ends near 8.4 million, so a billion has
    // to be cut first. The end point left out lies far off the canvas, so column 31 is still lit.
    const POINT line[] = {{2, 5}, {1000000000, 5}};
    Polyline(canvas.dc(), line, 2);
  });
  EXPECT_EQ(canvas.Lit(), PixelsIn(2, 5, 32, 6));

  Canvas filled(32, 16);
  SelectObject(filled.dc(), GetStockObject(NULL_PEN));
  const POINT band[] = {{2, 2}, {INT_MAX, 2}, {INT_MAX, 6}, {2, 6}};
  Polygon(filled.dc(), band, 4);
  // The width of this rectangle is 4294967295, which does not fit in an int, so subtracting the
  // edges as 32-bit values would overflow. Rows 10 and 11 must be filled across the whole canvas.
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
    // The box is only two rows high, so its top and bottom edges are rows 3 and 4 and nothing lies
    // between them. The side edges are far outside and must not show up at the canvas border.
    EXPECT_TRUE(Rectangle(canvas.dc(), INT_MIN, 3, INT_MAX, 5));
  });
  EXPECT_EQ(canvas.Lit(), PixelsIn(0, 3, 32, 5));

  Canvas clipped(32, 16);
  // A clip as large as the whole int range has to behave as no clip at all, without its width or
  // height overflowing into an empty region.
  HRGN everything = CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  SelectClipRgn(clipped.dc(), everything);
  DeleteObject(everything);
  const RECT all{0, 0, 32, 16};
  FillRect(clipped.dc(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(clipped.Lit(), PixelsIn(0, 0, 32, 16));
}

}  // namespace
