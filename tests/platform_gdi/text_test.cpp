// Text placement, measurement and the text state of a context.
#include <gtest/gtest.h>

#include <string>

#include "canvas.h"
#include "platform/gdi/gdi.h"

namespace {

// A canvas with a 13-pixel font selected, white text on a transparent
// background.
class TextCanvas : public Canvas {
 public:
  // Remembers the font that was selected before, so the destructor can put it back.
  TextCanvas(int width, int height, int weight = FW_NORMAL) : Canvas(width, height) {
    font_ = Tahoma(13, weight);
    original_ = SelectObject(dc(), font_);
    SetBkMode(dc(), TRANSPARENT);
    SetTextColor(dc(), RGB(255, 255, 255));
  }
  // Runs before the Canvas destructor, so the context is still there to deselect the font from
  // before it is deleted.
  ~TextCanvas() {
    SelectObject(dc(), original_);
    DeleteObject(font_);
  }
  SIZE Extent(const std::string& text) {
    // Starts at -1 so that a call that leaves the size untouched can't pass for the valid zero
    // width of an empty string.
    SIZE size{-1, -1};
    EXPECT_TRUE(GetTextExtentPoint32A(dc(), text.data(), int(text.size()), &size));
    return size;
  }

 private:
  HFONT font_;
  HGDIOBJ original_;
};

TEST(TextExtent, IsTheSameForTheSameFontAndText) {
  TextCanvas a(10, 10);
  TextCanvas b(10, 10);
  const std::string label = "EDDF 25C/07R ILS";
  const SIZE first = a.Extent(label);
  EXPECT_GT(first.cx, 50);
  EXPECT_EQ(first.cy, 13) << "a positive height is the cell height";
  // Alternates between two contexts holding separately created fonts, so the width may depend on
  // neither the context nor earlier measurements.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.Extent(label).cx, first.cx);
    EXPECT_EQ(b.Extent(label).cx, first.cx);
  }
  TextOutA(a.dc(), 0, 0, label.data(), int(label.size()));
  EXPECT_EQ(a.Extent(label).cx, first.cx) << "drawing does not change measuring";
}

// Each character advances by whole pixels with no kerning between A and B, so the width of a
// string is the sum of its parts. An empty string has no width but keeps the 13-pixel line height.
TEST(TextExtent, WidthsAreWholePixelsThatAddUp) {
  TextCanvas canvas(10, 10);
  const int ab = canvas.Extent("AB").cx;
  EXPECT_EQ(ab, canvas.Extent("A").cx + canvas.Extent("B").cx);
  EXPECT_GT(canvas.Extent("WWWW").cx, canvas.Extent("iiii").cx);
  EXPECT_EQ(canvas.Extent("").cx, 0);
  EXPECT_EQ(canvas.Extent("").cy, 13);
}

TEST(TextExtent, FollowsWeightAndHeight) {
  TextCanvas normal(10, 10, FW_NORMAL);
  TextCanvas bold(10, 10, FW_BOLD);
  const std::string text = "RUNWAY 07L";
  EXPECT_GT(bold.Extent(text).cx, normal.Extent(text).cx);

  HFONT big = Tahoma(26, FW_NORMAL);
  HGDIOBJ old = SelectObject(normal.dc(), big);
  const SIZE large = normal.Extent(text);
  SelectObject(normal.dc(), old);
  DeleteObject(big);
  EXPECT_EQ(large.cy, 26);
  // Doubling the height from 13 to 26 roughly doubles the width; the 4 pixels of slack allow for
  // advances being rounded at each size.
  EXPECT_NEAR(large.cx, 2 * normal.Extent(text).cx, 4);

  // A negative height leaves out the internal leading, so the cell comes out taller than 13.
  HFONT em = Tahoma(-13, FW_NORMAL);
  old = SelectObject(normal.dc(), em);
  EXPECT_GT(normal.Extent(text).cy, 13) << "a negative height is the em height";
  SelectObject(normal.dc(), old);
  DeleteObject(em);
}

TEST(TextOut, SitsWhereTheAlignmentPutsIt) {
  struct Case {
    const char* name;
    UINT align;
    int minLeft, maxLeft;    // ink's left edge
    int minRight, maxRight;  // ink's right edge (exclusive)
    int minTop, maxBottom;   // ink's top and bottom (exclusive)
  };
  // "H" has no descender and sits on the baseline; the 13-pixel cell puts
  // the baseline 10 pixels below the top.
  constexpr int x = 60;
  constexpr int y = 30;
  // Bounds are ranges because ink rarely fills its advance exactly. With y at 30, top alignment
  // puts the baseline at 40, so ink ends by 41; baseline alignment puts it at 30, so ink ends by
  // 31; bottom alignment puts the cell's top at 17 and the baseline at 27, so ink ends by 28.
  const Case cases[] = {
      {"left top", TA_LEFT | TA_TOP, x, x + 2, x, 200, y, y + 11},
      {"right top", TA_RIGHT | TA_TOP, 0, x, x - 2, x + 1, y, y + 11},
      {"left baseline", TA_LEFT | TA_BASELINE, x, x + 2, x, 200, y - 11, y + 1},
      {"left bottom", TA_LEFT | TA_BOTTOM, x, x + 2, x, 200, y - 13, y - 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextCanvas canvas(120, 60);
    // SetTextAlign returns the previous alignment; the canvas is new for each case, so that is the
    // default.
    EXPECT_EQ(SetTextAlign(canvas.dc(), c.align), TA_LEFT | TA_TOP);
    EXPECT_TRUE(TextOutA(canvas.dc(), x, y, "HHH", 3));
    const RECT ink = canvas.LitBox();
    EXPECT_GE(ink.left, c.minLeft);
    EXPECT_LE(ink.left, c.maxLeft);
    EXPECT_GE(ink.right, c.minRight);
    EXPECT_LE(ink.right, c.maxRight);
    EXPECT_GE(ink.top, c.minTop);
    EXPECT_LE(ink.bottom, c.maxBottom);
    // The bounds above limit only where the ink may lie; this makes sure that it has real height.
    EXPECT_GT(ink.bottom - ink.top, 6);
  }
}

TEST(TextOut, CentredTextStraddlesThePoint) {
  TextCanvas canvas(120, 40);
  SetTextAlign(canvas.dc(), TA_CENTER | TA_TOP);
  TextOutA(canvas.dc(), 60, 10, "HHHHHH", 6);
  const RECT ink = canvas.LitBox();
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 60, 2);
}

TEST(TextOut, OpaqueBackgroundFillsTheCellAndTransparentDoesNot) {
  TextCanvas canvas(80, 30);
  SetBkColor(canvas.dc(), RGB(0, 0, 255));
  // The return value is the mode being replaced, which the TextCanvas constructor had set.
  EXPECT_EQ(SetBkMode(canvas.dc(), OPAQUE), TRANSPARENT);
  TextOutA(canvas.dc(), 5, 5, "AB", 2);
  const SIZE size = canvas.Extent("AB");
  // The blue background counts as lit, so the box is the whole text cell and not only the glyphs'
  // ink.
  EXPECT_EQ(canvas.LitBox(), (RECT{5, 5, 5 + size.cx, 5 + size.cy}));
  // The cell's bottom row is at 5 + 13 - 1 = 17, below the baseline, where A and B leave the
  // background showing.
  EXPECT_EQ(canvas.At(5, 5 + size.cy - 1), RGB(0, 0, 255));

  TextCanvas clear(80, 30);
  TextOutA(clear.dc(), 5, 5, "AB", 2);
  EXPECT_EQ(clear.At(5, 5 + size.cy - 1), RGB(0, 0, 0));
  EXPECT_EQ(SetBkMode(clear.dc(), 7), 0) << "no such mode";
}

TEST(TextOut, DrawsInTheTextColour) {
  TextCanvas canvas(60, 30);
  SetTextColor(canvas.dc(), RGB(255, 0, 0));
  TextOutA(canvas.dc(), 2, 2, "HH", 2);
  // Without any lit pixels the loop below would check nothing and pass.
  ASSERT_FALSE(canvas.Lit().empty());
  for (const auto& [x, y] : canvas.Lit()) {
    // Smoothed edges may dim the red, so only the absence of green and blue is checked.
    EXPECT_EQ(GetGValue(canvas.At(x, y)), 0);
    EXPECT_EQ(GetBValue(canvas.At(x, y)), 0);
  }
}

TEST(TextOut, AnyBytesLeaveTheContextWorking) {
  TextCanvas canvas(60, 30);
  // The zero byte in the middle is why both calls below pass an explicit length instead of relying
  // on a terminator.
  const char bytes[] = {'\xE9', '\x80', '\xFF', '\x81', '\0', 'A', '\xC3'};
  EXPECT_TRUE(TextOutA(canvas.dc(), 2, 2, bytes, sizeof bytes));
  EXPECT_GT(canvas.Extent(std::string(bytes, sizeof bytes)).cx, 0);
  HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
  const RECT r{50, 20, 52, 22};
  FillRect(canvas.dc(), &r, brush);
  DeleteObject(brush);
  EXPECT_EQ(canvas.At(51, 21), RGB(0, 255, 0)) << "the context still draws";
  // A negative length fails, and so does a null pointer with characters to read; null with a
  // length of zero succeeds because nothing is read.
  EXPECT_FALSE(TextOutA(canvas.dc(), 0, 0, "x", -1));
  EXPECT_FALSE(TextOutA(canvas.dc(), 0, 0, nullptr, 3));
  EXPECT_TRUE(TextOutA(canvas.dc(), 0, 0, nullptr, 0));
}

TEST(TextOut, UpdateCpStartsAtTheCurrentPositionAndMovesIt) {
  TextCanvas canvas(120, 30);
  SetTextAlign(canvas.dc(), TA_UPDATECP);
  MoveToEx(canvas.dc(), 10, 5, nullptr);
  // The point 99, 99 is ignored under TA_UPDATECP; drawing starts at the current position, 10, 5.
  TextOutA(canvas.dc(), 99, 99, "AB", 2);
  POINT now;
  // MoveToEx hands back the position it replaces, which is how the advanced position is read here.
  // Only x moves, by the text's width.
  MoveToEx(canvas.dc(), 0, 0, &now);
  EXPECT_EQ(now.x, 10 + canvas.Extent("AB").cx);
  EXPECT_EQ(now.y, 5);
  EXPECT_GE(canvas.LitBox().left, 10);
}

TEST(DrawText, CentresASingleLineInTheRectangle) {
  TextCanvas canvas(100, 60);
  RECT r{20, 10, 80, 50};
  EXPECT_GT(DrawTextA(canvas.dc(), "HHH", -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE), 0);
  const RECT ink = canvas.LitBox();
  // The rectangle's centre is (20 + 80) / 2 = 50 across and (10 + 50) / 2 = 30 down; the slack
  // covers uneven space around the glyphs.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 50, 2);
  EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 30, 3);
}

TEST(DrawText, ClipsToTheRectangleUnlessAskedNotTo) {
  TextCanvas canvas(200, 40);
  RECT r{10, 5, 30, 25};
  DrawTextA(canvas.dc(), "WWWWWWWW", -1, &r, DT_LEFT | DT_SINGLELINE);
  // This has to be checked before the unclipped draw, because both draws share one canvas and
  // LitBox covers everything lit so far.
  EXPECT_LE(canvas.LitBox().right, 30);
  RECT free{10, 5, 30, 25};
  DrawTextA(canvas.dc(), "WWWWWWWW", -1, &free, DT_LEFT | DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(canvas.LitBox().right, 60);
}

TEST(DrawText, MeasuresWithCalcRectAndResolvesPrefixes) {
  TextCanvas canvas(100, 60);
  RECT r{5, 5, 5, 5};
  // DT_CALCRECT writes the measured size into the rectangle and returns the height. The ampersand
  // is a prefix mark, so it takes no width unless DT_NOPREFIX is given.
  EXPECT_EQ(DrawTextA(canvas.dc(), "&Abc", -1, &r, DT_CALCRECT | DT_SINGLELINE), 13);
  EXPECT_EQ(r.right - r.left, canvas.Extent("Abc").cx);
  EXPECT_EQ(r.bottom - r.top, 13);
  EXPECT_TRUE(canvas.Lit().empty()) << "measuring draws nothing";

  RECT literal{5, 5, 5, 5};
  DrawTextA(canvas.dc(), "&Abc", -1, &literal, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(literal.right - literal.left, canvas.Extent("&Abc").cx);

  RECT lines{5, 5, 5, 5};
  // Both CR LF and a lone LF end a line, so there are three lines of 13 pixels, 39 in all, and the
  // width is that of the widest one.
  EXPECT_EQ(DrawTextA(canvas.dc(), "one\r\ntwo\nthree", -1, &lines, DT_CALCRECT), 39);
  EXPECT_EQ(lines.right - lines.left, canvas.Extent("three").cx);
  EXPECT_EQ(DrawTextA(canvas.dc(), "x", -1, nullptr, 0), 0);
}

}  // namespace
