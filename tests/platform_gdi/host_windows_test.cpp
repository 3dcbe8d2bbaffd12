// Pictures of windows and bitmaps as the host writes them.
#include "platform/gdi/host_windows.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"

namespace {

namespace fs = std::filesystem;

// Checks the PNG files and images made from windows, contexts and bitmaps, and the rules for
// creating and counting windows. The fixture gives each picture test a folder named after the
// process and the test, so parallel runs do not meet, and removes it afterwards. A test paints
// known colours, has a picture written into that folder and reads single pixels back with Cairo,
// independently of the layer's own reading code. Failed writes are checked for leftover files as
// well as for their result.
class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("varnoke-gdi-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string File(const std::string& name) const { return (folder_ / name).string(); }

  // The pixel of a PNG file as 0x00RRGGBB; 0xFFFFFFFF when it cannot be read.
  static std::uint32_t PngPixel(const std::string& path, int x, int y) {
    // Cairo reports an unreadable file through the status of the surface it returns, not through a
    // null pointer, so the surface is destroyed on both paths.
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    std::uint32_t pixel = 0xFFFFFFFF;
    if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
      const unsigned char* row =
          cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
      // Dropping the top byte removes alpha, and it also keeps a real pixel from ever equalling
      // the failure value.
      pixel = reinterpret_cast<const std::uint32_t*>(row)[x] & 0x00FFFFFF;
    }
    cairo_surface_destroy(png);
    return pixel;
  }

  fs::path folder_;
};

void Fill(HWND window, COLORREF colour) {
  HDC dc = GetDC(window);
  RECT all;
  GetClientRect(window, &all);
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  ReleaseDC(window, dc);
}

TEST_F(Pictures, WindowPictureShowsItsChildrenAtTheirPlaces) {
  HWND top = hostwin::CreateHostWindow({"top", nullptr, {0, 0}, 40, 30, RGB(0, 0, 255)});
  HWND radar = hostwin::CreateHostWindow({"radar", top, {10, 5}, 20, 10, RGB(255, 0, 0)});
  HWND inner = hostwin::CreateHostWindow({"inner", radar, {2, 2}, 3, 3, RGB(0, 255, 0)});
  ASSERT_TRUE(hostwin::WriteWindowPng(top, File("top.png")));
  // The radar window covers columns 10 to 29 and rows 5 to 14, so (9, 5) and (30, 14) still show
  // the blue parent. The inner window starts at (10 + 2, 5 + 2) = (12, 7), since offsets add up
  // through the parents.
  EXPECT_EQ(PngPixel(File("top.png"), 9, 5), 0x0000FFu);
  EXPECT_EQ(PngPixel(File("top.png"), 10, 5), 0xFF0000u);
  EXPECT_EQ(PngPixel(File("top.png"), 29, 14), 0xFF0000u);
  EXPECT_EQ(PngPixel(File("top.png"), 30, 14), 0x0000FFu);
  EXPECT_EQ(PngPixel(File("top.png"), 12, 7), 0x00FF00u);

  Fill(radar, RGB(255, 255, 0));
  ASSERT_TRUE(hostwin::WriteWindowPng(radar, File("radar.png")));
  EXPECT_EQ(PngPixel(File("radar.png"), 0, 0), 0xFFFF00u);
  // The child still shows over its parent's fresh yellow, and the picture's origin is now the
  // radar window's own corner.
  EXPECT_EQ(PngPixel(File("radar.png"), 2, 2), 0x00FF00u);
  EXPECT_FALSE(fs::exists(File("radar.png.part")));
  DestroyWindow(top);
  // Destroying the top window takes down the whole tree, including a child two levels below it.
  EXPECT_FALSE(IsWindow(inner));
  EXPECT_FALSE(hostwin::WriteWindowPng(top, File("gone.png")));
  EXPECT_FALSE(fs::exists(File("gone.png")));
}

TEST_F(Pictures, ContextsAndBitmapsWriteTheirPixels) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 6, 4);
  HGDIOBJ original = SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
  const RECT r{1, 1, 3, 3};
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  ASSERT_TRUE(hostwin::WriteContextPng(dc, File("dc.png")));
  // 10, 200 and 30 are 0x0A, 0xC8 and 0x1E. The fill ends before column 3, so the next pixel
  // checked is black.
  EXPECT_EQ(PngPixel(File("dc.png"), 1, 1), 0x0AC81Eu);
  EXPECT_EQ(PngPixel(File("dc.png"), 3, 1), 0u);
  ASSERT_TRUE(hostwin::WriteBitmapPng(bitmap, File("bitmap.png")));
  EXPECT_EQ(PngPixel(File("bitmap.png"), 2, 2), 0x0AC81Eu);
  hostwin::Image image;
  ASSERT_TRUE(hostwin::ReadContextImage(dc, &image));
  EXPECT_EQ(image.width, 6);
  EXPECT_EQ(image.Colour(2, 2), RGB(10, 200, 30));
  SelectObject(dc, original);
  DeleteObject(bitmap);
  DeleteDC(dc);
  EXPECT_FALSE(hostwin::WriteBitmapPng(bitmap, File("dead.png")));
}

TEST_F(Pictures, AnUnwritablePathFailsAndLeavesNothing) {
  HWND window = hostwin::CreateHostWindow({"w", nullptr, {0, 0}, 4, 4});
  EXPECT_FALSE(hostwin::WriteWindowPng(window, File("missing/folder/w.png")));
  EXPECT_TRUE(fs::is_empty(folder_));
  DestroyWindow(window);
}

TEST(HostWindows, RefuseSizesAndParentsThatCannotBe) {
  EXPECT_EQ(hostwin::CreateHostWindow({"flat", nullptr, {0, 0}, 0, 10}), nullptr);
  EXPECT_EQ(hostwin::CreateHostWindow({"huge", nullptr, {0, 0}, 100000, 10}), nullptr);
  HWND gone = hostwin::CreateHostWindow({"gone", nullptr, {0, 0}, 5, 5});
  DestroyWindow(gone);
  EXPECT_EQ(hostwin::CreateHostWindow({"child", gone, {0, 0}, 5, 5}), nullptr);
  // Compared as a difference, so windows left alive elsewhere in the process do not matter.
  const int before = hostwin::CountLive().windows;
  HWND w = hostwin::CreateHostWindow({"w", nullptr, {0, 0}, 5, 5});
  EXPECT_EQ(hostwin::CountLive().windows, before + 1);
  DestroyWindow(w);
  EXPECT_EQ(hostwin::CountLive().windows, before);
}

}  // namespace
