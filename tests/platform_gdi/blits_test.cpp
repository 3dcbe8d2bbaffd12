// Copies and blends between device contexts, and DIB sections.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "canvas.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/host_windows.h"
#include "platform/gdi/window.h"

namespace {

// Checks blends, block copies, DIB section creation and pixel reads by drawing into small memory
// bitmaps and reading the result back. The tests paint known colours with Fill, or write raw
// premultiplied bytes through DibCanvas, then run a copy or blend and compare pixels with
// worked-out values. A Canvas starts black, so its set of lit pixels shows which ones a call
// touched, as long as the drawn colour is not black itself. Return values are checked next to the
// pixels, because a refused call must also leave the target as it was.
void Fill(HDC dc, RECT r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Allows one step per channel, because 8-bit blending has to round: 128 * 128 / 255 is 64.25, and
// another rounding order may land on a neighbour.
void ExpectNear(COLORREF actual, COLORREF expected) {
  EXPECT_NEAR(GetRValue(actual), GetRValue(expected), 1) << std::hex << actual;
  EXPECT_NEAR(GetGValue(actual), GetGValue(expected), 1) << std::hex << actual;
  EXPECT_NEAR(GetBValue(actual), GetBValue(expected), 1) << std::hex << actual;
}

TEST(AlphaBlend, BlendsPremultipliedPixelsSourceOver) {
  struct Case {
    const char* name;
    std::uint8_t a, r, g, b;  // premultiplied source pixel
    BYTE constantAlpha;
    BYTE format;
    COLORREF expected;  // over opaque blue
  };
  // The source is first scaled by the constant alpha, then laid over the blue. At half strength,
  // red and alpha 128 both become about 64, so blue keeps 255 - 64 = 191. With format 0 the alpha
  // byte is ignored, so the 200 red with alpha 0 still replaces the blue.
  const Case cases[] = {
      {"half-transparent red", 128, 128, 0, 0, 255, AC_SRC_ALPHA, RGB(128, 0, 127)},
      {"transparent", 0, 0, 0, 0, 255, AC_SRC_ALPHA, RGB(0, 0, 255)},
      {"opaque red", 255, 255, 0, 0, 255, AC_SRC_ALPHA, RGB(255, 0, 0)},
      {"half-transparent red at half strength", 128, 128, 0, 0, 128, AC_SRC_ALPHA, RGB(64, 0, 191)},
      {"no pixel alpha: the source is opaque", 0, 200, 0, 0, 255, 0, RGB(200, 0, 0)},
      {"no pixel alpha, half strength", 255, 255, 0, 0, 128, 0, RGB(128, 0, 127)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas screen(8, 8);
    Fill(screen.dc(), {0, 0, 8, 8}, RGB(0, 0, 255));
    DibCanvas glow(2, 2);
    // Only source pixel (1, 1) is set, and it lands at (3 + 1, 4 + 1) = (4, 5). The other three
    // stay all zero.
    glow.Set(1, 1, c.a, c.r, c.g, c.b);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, c.constantAlpha, c.format};
    EXPECT_TRUE(AlphaBlend(screen.dc(), 3, 4, 2, 2, glow.dc(), 0, 0, 2, 2, blend));
    ExpectNear(screen.At(4, 5), c.expected);
    // With format 0 a zero pixel counts as opaque black and does cover the blue, so this check
    // holds for per-pixel alpha only.
    if (c.format == AC_SRC_ALPHA) {
      EXPECT_EQ(screen.At(3, 4), RGB(0, 0, 255)) << "a zero pixel leaves the screen alone";
    }
    EXPECT_EQ(screen.At(5, 5), RGB(0, 0, 255)) << "outside the block";
    EXPECT_EQ(screen.At(2, 4), RGB(0, 0, 255)) << "outside the block";
  }
}

TEST(AlphaBlend, RefusesBlocksOutsideTheSourceAndBadArguments) {
  Canvas screen(8, 8);
  DibCanvas glow(4, 4);
  glow.Set(0, 0, 255, 255, 255, 255);
  const BLENDFUNCTION over{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // Columns 1 to 4 are asked of a source that ends at column 3. AlphaBlend refuses the whole block
  // here, while BitBlt copies the part that exists.
  EXPECT_FALSE(AlphaBlend(screen.dc(), 0, 0, 4, 4, glow.dc(), 1, 0, 4, 4, over));
  EXPECT_FALSE(AlphaBlend(screen.dc(), 0, 0, 4, 4, glow.dc(), -1, 0, 4, 4, over));
  EXPECT_FALSE(AlphaBlend(screen.dc(), 0, 0, -4, 4, glow.dc(), 0, 0, 4, 4, over));
  EXPECT_FALSE(
      AlphaBlend(screen.dc(), 0, 0, 4, 4, glow.dc(), 0, 0, 4, 4, {1, 0, 255, AC_SRC_ALPHA}));
  EXPECT_FALSE(AlphaBlend(screen.dc(), 0, 0, 4, 4, nullptr, 0, 0, 4, 4, over));
  EXPECT_TRUE(screen.Lit().empty());
}

TEST(AlphaBlend, StretchesTheSourceToTheDestinationBlock) {
  Canvas screen(8, 8);
  DibCanvas one(1, 1);
  one.Set(0, 0, 255, 0, 255, 0);
  EXPECT_TRUE(AlphaBlend(screen.dc(), 2, 2, 4, 3, one.dc(), 0, 0, 1, 1,
                         {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
  EXPECT_EQ(screen.Lit(), PixelsIn(2, 2, 6, 5));
}

TEST(DibSection, HandsOutTopDownPremultipliedBgra) {
  DibCanvas dib(4, 3);
  dib.Set(2, 1, 255, 3, 2, 1);
  EXPECT_EQ(GetPixel(dib.dc(), 2, 1), RGB(3, 2, 1));
  // Drawing through the context writes alpha 255 along with the colour, unlike the untouched pixel
  // beside it. Row 2 is found at byte offset 2 * 4 * 4 = 32, which holds only if the top row comes
  // first.
  Fill(dib.dc(), {0, 2, 1, 3}, RGB(10, 20, 30));
  const std::uint8_t expected[4] = {30, 20, 10, 255};
  EXPECT_EQ(std::memcmp(dib.Bytes(0, 2), expected, 4), 0);
  EXPECT_EQ(dib.Bytes(1, 2)[3], 0) << "new pixels are transparent";
}

TEST(DibSection, RefusesOtherLayouts) {
  struct Case {
    const char* name;
    LONG width, height;
    WORD bits;
    DWORD compression;
  };
  // A negative height asks for top-down rows, so the plain 4 in the first case means bottom-up.
  // Each case breaks one condition and keeps the others valid.
  const Case cases[] = {
      {"bottom-up", 4, 4, 32, BI_RGB},
      {"24 bits", 4, -4, 24, BI_RGB},
      {"compressed", 4, -4, 32, 3},
      {"empty", 0, -4, 32, BI_RGB},
      {"too large", 100000, -100000, 32, BI_RGB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = c.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = c.bits;
    info.bmiHeader.biCompression = c.compression;
    // Starts as a non-null value, so the check below proves that a failed call clears the pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
  }
  EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(BitBlt, CopiesTheBlockAndNothingElse) {
  Canvas source(8, 8);
  Fill(source.dc(), {0, 0, 8, 8}, RGB(0, 255, 0));
  Fill(source.dc(), {2, 2, 4, 4}, RGB(255, 0, 0));
  Canvas target(8, 8);
  EXPECT_TRUE(BitBlt(target.dc(), 5, 1, 2, 2, source.dc(), 2, 2, SRCCOPY));
  EXPECT_EQ(target.Lit(), PixelsIn(5, 1, 7, 3));
  EXPECT_EQ(target.At(5, 1), RGB(255, 0, 0));
  EXPECT_FALSE(BitBlt(target.dc(), 0, 0, 2, 2, source.dc(), 0, 0, 0x00EE0086));
}

TEST(BitBlt, LeavesAloneWhatLiesOutsideTheSource) {
  Canvas source(4, 4);
  Fill(source.dc(), {0, 0, 4, 4}, RGB(255, 0, 0));
  Canvas target(8, 8);
  Fill(target.dc(), {0, 0, 8, 8}, RGB(0, 0, 255));
  // From (2, 2) the 4x4 source has only 2x2 pixels left. Those are copied, the rest of the target
  // keeps its blue, and the call still succeeds.
  EXPECT_TRUE(BitBlt(target.dc(), 0, 0, 8, 8, source.dc(), 2, 2, SRCCOPY));
  EXPECT_EQ(target.At(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(target.At(2, 1), RGB(0, 0, 255));
  EXPECT_EQ(target.At(1, 2), RGB(0, 0, 255));
  EXPECT_TRUE(BitBlt(target.dc(), 2000000000, 0, 8, 8, source.dc(), 0, 0, SRCCOPY));
}

TEST(BitBlt, OverlappingCopyWithinOneContextDoesNotSmear) {
  Canvas canvas(8, 1);
  Fill(canvas.dc(), {0, 0, 1, 1}, RGB(255, 0, 0));
  Fill(canvas.dc(), {1, 0, 2, 1}, RGB(0, 255, 0));
  // Copying column by column from the left would read column 1 after it had turned red and carry
  // red on to column 4. The expected red, red, green, black needs the source as it was before the
  // copy.
  EXPECT_TRUE(BitBlt(canvas.dc(), 1, 0, 4, 1, canvas.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(canvas.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(2, 0), RGB(0, 255, 0));
  EXPECT_EQ(canvas.At(3, 0), RGB(0, 0, 0));
}

TEST(BitBlt, CapturesAWindowIntoABitmapAndBack) {
  HWND window = hostwin::CreateHostWindow({"radar", nullptr, {0, 0}, 20, 10, RGB(9, 9, 9)});
  HDC screen = GetDC(window);
  Fill(screen, {3, 3, 5, 5}, RGB(255, 0, 0));
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP image = CreateCompatibleBitmap(screen, 20, 10);
  HGDIOBJ original = SelectObject(memory, image);
  EXPECT_TRUE(BitBlt(memory, 0, 0, 20, 10, screen, 0, 0, SRCCOPY));
  Fill(screen, {0, 0, 20, 10}, RGB(0, 0, 0));
  EXPECT_TRUE(BitBlt(screen, 0, 0, 20, 10, memory, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(screen, 3, 3), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(screen, 0, 0), RGB(9, 9, 9));
  // The bitmap has to leave the context first, because DeleteObject refuses an object that is
  // still selected.
  SelectObject(memory, original);
  DeleteObject(image);
  DeleteDC(memory);
  ReleaseDC(window, screen);
  DestroyWindow(window);
}

TEST(GetPixel, IsInvalidOutsideTheBitmap) {
  Canvas canvas(4, 4);
  EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(canvas.At(4, 0), CLR_INVALID);
  EXPECT_EQ(canvas.At(0, -1), CLR_INVALID);
}

}  // namespace
