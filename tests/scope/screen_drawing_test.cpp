// What every screen keeps for its drawing: fonts made once, table copies
// refreshed only when something changed, the palette and bar style, the
// caches of brushes and pens, and the product button a controller sees.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "scope/product_button.h"
#include "scope/screen_copies.h"
#include "scope/screen_fonts.h"
#include "screen_fixture.h"

namespace {

using RevaDiridPlugIn::REFRESH_PHASE_AFTER_LISTS;
using RevaDiridPlugIn::REFRESH_PHASE_BEFORE_TAGS;

using ScreenDrawing = ScreenTest;

// The label's width in the screen's 13-pixel font, a status square and
// margins: 23 px more, and never below 86.
int ExpectedButtonWidth(const char* label) {
  // The width is measured, not written down as a number, because it depends on the font the system
  // gives for this name.
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontA(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0, "Tahoma");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32A(dc, label, static_cast<int>(std::strlen(label)), &size);
  // The font has to be out of the context before it is deleted, as GDI doesn't delete an object
  // properly while it is selected.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  // The minimum takes over for text narrower than 63 px, since 63 + 23 is 86.
  return std::max<int>(size.cx + 23, 86);
}

TEST_F(ScreenDrawing, BarStylesOutsideTheTableCountAsTheDefault) {
  CVrnScreen* screen = OpenScreen();
  // Settings 0 to 6 are drawn as they are and everything else as 1, so 7 and -1 are the first on
  // either side to fall back. The last case is the smallest int, written as a subtraction because
  // 2147483648 itself doesn't fit an int.
  const struct {
    int setting;
    int drawn;
  } cases[] = {{0, 0}, {1, 1}, {6, 6}, {7, 1}, {-1, 1}, {1000, 1}, {-2147483647 - 1, 1}};
  for (const auto& c : cases) {
    barStyle.store(c.setting);
    Refresh(screen, REFRESH_PHASE_BEFORE_TAGS);
    EXPECT_EQ(screen->barStyleCopy, c.drawn) << c.setting;
  }
}

TEST_F(ScreenDrawing, TablesAreCopiedWhenTheChangeCounterMovedAndOnlyThen) {
  CVrnScreen* screen = OpenScreen();
  {
    // The block ends the lock before the refresh; a std::mutex must not be locked again by the
    // thread that holds it.
    std::lock_guard<std::mutex> lock(stateMutex);
    barTable.push_back(StopBar{});
    barTable.back().id = "A1";
    ++changeCounter;
  }
  Refresh(screen, REFRESH_PHASE_BEFORE_TAGS);
  ASSERT_EQ(screen->barCopy.size(), 1u);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    barTable.back().on = true;  // not announced
  }
  Refresh(screen, REFRESH_PHASE_BEFORE_TAGS);
  // The screen still shows the old state, so a writer that changes a table without moving the
  // counter isn't seen.
  EXPECT_FALSE(screen->barCopy[0].on);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // The counter alone moves here, and the change made earlier comes through with it.
    ++changeCounter;
  }
  Refresh(screen, REFRESH_PHASE_BEFORE_TAGS);
  EXPECT_TRUE(screen->barCopy[0].on);
}

TEST_F(ScreenDrawing, ANewPaletteGenerationDropsTheCachedBrushes) {
  CVrnScreen* screen = OpenScreen();
  // A first refresh gets the screen's initial copying out of the way, so the count taken next is a
  // steady base.
  Refresh(screen, REFRESH_PHASE_BEFORE_TAGS);
  const int brushes = hostwin::CountLive().brushes;
  const HBRUSH red = GetSolidBrush(*screen, RGB(255, 0, 0));
  EXPECT_EQ(GetSolidBrush(*screen, RGB(255, 0, 0)), red);
  // Two requests for one colour made a single brush.
  EXPECT_EQ(hostwin::CountLive().brushes, brushes + 1);

  Refresh(screen, REFRESH_PHASE_BEFORE_TAGS);
  EXPECT_EQ(screen->brushCache.size(), 1u) << "same generation, same brushes";
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ++paletteGeneration;
  }
  Refresh(screen, REFRESH_PHASE_BEFORE_TAGS);
  EXPECT_TRUE(screen->brushCache.empty());
  // The live count is back at its base, so the brushes were deleted and not just dropped from the
  // cache.
  EXPECT_EQ(hostwin::CountLive().brushes, brushes);
}

TEST_F(ScreenDrawing, SolidAndDashedPensOfOneColourAndWidthAreTwoCachedPens) {
  CVrnScreen* screen = OpenScreen();
  // Colour, width and dash style together pick the cached pen. If the style were left out,
  // whichever pen was made first would be returned for both.
  const HPEN solid = GetSolidPen(*screen, RGB(10, 20, 30), 2);
  const HPEN dashed = GetDashedPen(*screen, RGB(10, 20, 30), 2);
  EXPECT_NE(solid, nullptr);
  EXPECT_NE(dashed, nullptr);
  EXPECT_NE(solid, dashed);
  EXPECT_EQ(GetSolidPen(*screen, RGB(10, 20, 30), 2), solid);
  EXPECT_EQ(GetDashedPen(*screen, RGB(10, 20, 30), 2), dashed);
  EXPECT_NE(GetSolidPen(*screen, RGB(10, 20, 30), 3), solid);
}

TEST_F(ScreenDrawing, FontsAndTheOutlinePenAreMadeOnce) {
  CVrnScreen* screen = OpenScreen();
  // Counted before the fonts exist. They are asked for directly and then two full refreshes
  // follow, yet just five may be added.
  const hostwin::LiveCounts before = hostwin::CountLive();
  EnsureScreenFonts(*screen);
  FullRefresh(screen);
  FullRefresh(screen);
  EXPECT_EQ(hostwin::CountLive().fonts, before.fonts + 5);
  EXPECT_NE(screen->outlinePen, nullptr);
}

TEST_F(ScreenDrawing, TheProductButtonIsDrawnAndRegisteredInBothPhases) {
  CVrnScreen* screen = OpenScreen();
  host_.radarArea = RECT{0, 0, 400, 300};
  FullRefresh(screen);

  // 12 px right of and 38 px below the radar area's corner, at least 86 wide.
  const RECT button = ProductButtonRect();
  EXPECT_EQ(button.left, 12);
  EXPECT_EQ(button.top, 38);
  EXPECT_EQ(button.bottom, 56);
  EXPECT_GE(button.right - button.left, 86);
  // The host is given the button once in each phase of the full refresh, both times with the same
  // type, id and place.
  ASSERT_EQ(host_.objects.size(), 2u);
  for (const ScreenFakeHost::Object& object : host_.objects) {
    EXPECT_EQ(object.type, 7002);
    EXPECT_EQ(object.id, "vrn");
    EXPECT_TRUE(object.movable);
    EXPECT_EQ(object.message, "");
    EXPECT_EQ(object.area.left, button.left);
    EXPECT_EQ(object.area.right, button.right);
  }
  const hostwin::Image picture = Picture();
  // The points avoid the label: near the lower right corner for the background, the left edge for
  // the border, 9 px in for the status square. One pixel further left the radar window's own
  // colour must be untouched.
  EXPECT_EQ(picture.Colour(button.right - 6, button.top + 16), RGB(52, 52, 54)) << "background";
  EXPECT_EQ(picture.Colour(button.left, button.top + 9), RGB(110, 110, 114)) << "border";
  EXPECT_EQ(picture.Colour(button.left + 9, button.top + 9), RGB(130, 136, 144)) << "no token";
  EXPECT_EQ(picture.Colour(button.left - 1, button.top + 9), RGB(24, 30, 38)) << "outside";
}

TEST_F(ScreenDrawing, TheProductButtonStaysInsideTheRadarAreaAndCountsTheClaims) {
  CVrnScreen* screen = OpenScreen();
  // An x of 1000 would be pushed to the right edge if it counted, so ending at 12 shows that the
  // -1 in y discards both coordinates.
  btn_x.store(1000);
  btn_y.store(-1);
  FullRefresh(screen);
  // The default place is written back to the shared coordinate, not just used for drawing.
  EXPECT_EQ(btn_x.load(), 12) << "one coordinate of -1 puts it at its default place";
  btn_y.store(1000);
  btn_x.store(390);
  FullRefresh(screen);
  // Both coordinates are now set but too large, so the button is moved until its right and bottom
  // edges meet the area's.
  const RECT alone = ProductButtonRect();
  EXPECT_EQ(alone.right, 400);
  EXPECT_EQ(alone.bottom, 300);

  {
    std::lock_guard<std::mutex> lock(stateMutex);
    // Three entries but only two are true, so the label must say 2: an entry set to false isn't a
    // claim.
    barClaims = {{"KTSTx09", true}, {"KTSTx27", true}, {"KTSTx18", false}};
  }
  FullRefresh(screen);
  const RECT counted = ProductButtonRect();
  EXPECT_EQ(counted.right - counted.left, ExpectedButtonWidth("Varnoke 2"));
  EXPECT_EQ(alone.right - alone.left, ExpectedButtonWidth("Varnoke"));
  // The longer label makes the button grow to the left, as the right edge is already at the limit.
  EXPECT_EQ(counted.right, 400);
}

}  // namespace
