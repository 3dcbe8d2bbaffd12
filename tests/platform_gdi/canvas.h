// A memory device context over a black bitmap, for reading back what the
// layer drew.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <utility>

#include "platform/gdi/gdi.h"

class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, width, height);
    original_ = SelectObject(dc_, bitmap_);
  }
  ~Canvas() {
    SelectObject(dc_, original_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  int width() const { return width_; }
  int height() const { return height_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

  // Every pixel that is not black.
  std::set<std::pair<int, int>> Lit() const {
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        if (At(x, y) != RGB(0, 0, 0)) lit.insert({x, y});
      }
    }
    return lit;
  }

  // Smallest box [left, right) x [top, bottom) around the lit pixels; all
  // zero when none is lit.
  RECT LitBox() const {
    RECT box{width_, height_, 0, 0};
    for (const auto& [x, y] : Lit()) {
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
    return box.right == 0 ? RECT{0, 0, 0, 0} : box;
  }

 private:
  int width_;
  int height_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ original_;
};

// A top-down 32-bit DIB section in its own memory context.
class DibCanvas {
 public:
  DibCanvas(int width, int height) : width_(width) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ =
        CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    original_ = SelectObject(dc_, bitmap_);
  }
  ~DibCanvas() {
    SelectObject(dc_, original_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bitmap_; }
  // Premultiplied BGRA bytes, as the drawing code writes them.
  void Set(int x, int y, std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* p = bits_ + (std::size_t(y) * width_ + x) * 4;
    p[0] = b;
    p[1] = g;
    p[2] = r;
    p[3] = a;
  }
  const std::uint8_t* Bytes(int x, int y) const {
    return bits_ + (std::size_t(y) * width_ + x) * 4;
  }

 private:
  int width_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ original_;
  std::uint8_t* bits_ = nullptr;
};

// The font the plug-in uses, at a pixel height and weight.
inline HFONT Tahoma(int height, int weight) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, "Tahoma");
}

// Every pixel of [left, right) x [top, bottom).
inline std::set<std::pair<int, int>> PixelsIn(int left, int top, int right, int bottom) {
  std::set<std::pair<int, int>> pixels;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) pixels.insert({x, y});
  }
  return pixels;
}

inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
