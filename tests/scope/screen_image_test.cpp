// The cached radar image a screen keeps while an FTG route is previewed or
// built, and the fast repaint that puts it back.
#include "screen_fixture.h"

namespace {

using ScreenImage = ScreenTest;

TEST_F(ScreenImage, IsKeptOnlyWhileAPreviewIsShownOrARouteBuilt) {
  CVrnScreen* screen = OpenScreen();
  FullRefresh(screen);
  EXPECT_EQ(screen->cachedRadarImage.dc, nullptr);
  EXPECT_FALSE(screen->cachedRadarImage.valid);

  for (bool* flag : {&ftgPreviewShown, &ftgRouteBuildMode}) {
    *flag = true;
    FullRefresh(screen);
    EXPECT_TRUE(screen->cachedRadarImage.valid);
    *flag = false;
    FullRefresh(screen);
    EXPECT_FALSE(screen->cachedRadarImage.valid);
    EXPECT_NE(screen->cachedRadarImage.bitmap, nullptr) << "the bitmap stays for the next preview";
  }
}

TEST_F(ScreenImage, AnEmptyRadarAreaNeverMakesABitmap) {
  ftgPreviewShown = true;
  CVrnScreen* screen = OpenScreen();
  const int bitmaps = hostwin::CountLive().bitmaps;
  for (const RECT area : {RECT{0, 0, 0, 300}, RECT{0, 0, 400, 0}, RECT{50, 50, 40, 300}, RECT{0, 0, -5, -5}}) {
    host_.radarArea = area;
    FullRefresh(screen);
    EXPECT_EQ(screen->cachedRadarImage.bitmap, nullptr) << area.left << "," << area.top << "," << area.right;
    EXPECT_FALSE(screen->cachedRadarImage.valid);
    EXPECT_EQ(hostwin::CountLive().bitmaps, bitmaps);
  }
}

TEST_F(ScreenImage, CopiesTheRadarAreaAndMakesANewBitmapOnlyWhenItsSizeChanges) {
  ftgPreviewShown = true;
  const hostwin::LiveCounts before = hostwin::CountLive();
  CVrnScreen* screen = OpenScreen();
  host_.radarArea = RECT{0, 0, 400, 300};
  FullRefresh(screen);
  const CachedRadarImage& image = screen->cachedRadarImage;
  ASSERT_TRUE(image.valid);
  EXPECT_EQ(image.width, 400);
  EXPECT_EQ(image.height, 300);
  const HBITMAP first = image.bitmap;
  const int bitmaps = hostwin::CountLive().bitmaps;
  EXPECT_EQ(bitmaps, before.bitmaps + 1);

  FullRefresh(screen);
  EXPECT_EQ(image.bitmap, first) << "same size, same bitmap";

  // The area shrinks: the old bitmap goes (it must be free to go), a new one
  // of the new size comes, and the area's pixels are in it.
  host_.radarArea = RECT{20, 30, 220, 130};
  FullRefresh(screen);
  ASSERT_TRUE(image.valid);
  EXPECT_EQ(image.width, 200);
  EXPECT_EQ(image.height, 100);
  EXPECT_EQ(hostwin::CountLive().bitmaps, bitmaps);
  EXPECT_EQ(image.rect.left, 20);
  EXPECT_EQ(image.rect.bottom, 130);
  const hostwin::Image window = Picture();
  hostwin::Image copy;
  ASSERT_TRUE(hostwin::ReadContextImage(image.dc, &copy));
  ASSERT_EQ(copy.width, 200);
  for (const POINT p : {POINT{0, 0}, POINT{5, 15}, POINT{199, 99}, POINT{80, 40}})
    EXPECT_EQ(copy.Colour(p.x, p.y), window.Colour(p.x + 20, p.y + 30)) << p.x << "," << p.y;

  // Closing the screen frees everything it made.
  screen->OnScreenClose();
  const hostwin::LiveCounts after = hostwin::CountLive();
  EXPECT_EQ(after.bitmaps, before.bitmaps);
  EXPECT_EQ(after.contexts, before.contexts);
  EXPECT_EQ(after.fonts, before.fonts);
  EXPECT_EQ(after.pens, before.pens);
  EXPECT_EQ(after.brushes, before.brushes);
}

TEST_F(ScreenImage, APaintDuringAPreviewPutsTheCachedRadarPictureBack) {
  ftgPreviewShown = true;
  CVrnScreen* screen = OpenScreen();
  HDC dc = GetDC(radar_);
  const RECT spot{200, 200, 240, 240};
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  FillRect(dc, &spot, green);
  ReleaseDC(radar_, dc);
  FullRefresh(screen);

  // The host's tags and lists were drawn over it after the capture.
  dc = GetDC(radar_);
  HBRUSH grey = CreateSolidBrush(RGB(90, 90, 90));
  FillRect(dc, &spot, grey);
  ReleaseDC(radar_, dc);
  DeleteObject(grey);
  DeleteObject(green);

  SendMessageA(radar_, WM_PAINT, 0, 0);
  EXPECT_EQ(Picture().Colour(220, 220), RGB(0, 200, 0));
  EXPECT_FALSE(screen->overlayOnly);

  // Without a preview a paint leaves the radar picture alone.
  ftgPreviewShown = false;
  dc = GetDC(radar_);
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
  FillRect(dc, &spot, blue);
  DeleteObject(blue);
  ReleaseDC(radar_, dc);
  SendMessageA(radar_, WM_PAINT, 0, 0);
  EXPECT_EQ(Picture().Colour(220, 220), RGB(0, 0, 200));
}

}  // namespace
