// Reads a PNG the simulated host wrote, for pixel checks in tests.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> argb;  // row by row

  bool ok() const { return width > 0; }
  // The pixel as a COLORREF (RGB(r, g, b)); CLR_INVALID outside the picture.
  COLORREF At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
    const std::uint32_t p = argb[static_cast<std::size_t>(y) * width + x];
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }
};

// The picture in `path`; not ok() when it cannot be read.
inline PngImage ReadPng(const std::string& path) {
  PngImage image;
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    image.argb.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        image.argb[static_cast<std::size_t>(y) * width + x] =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x];
    image.width = width;
    image.height = height;
  }
  cairo_surface_destroy(surface);
  return image;
}

// Some pixel within `radius` of `at` (a square) has `colour`.
inline bool ColourNear(const PngImage& png, POINT at, int radius, COLORREF colour) {
  for (int dx = -radius; dx <= radius; ++dx)
    for (int dy = -radius; dy <= radius; ++dy)
      if (png.At(at.x + dx, at.y + dy) == colour) return true;
  return false;
}

// "RGB(r, g, b)" for assertion messages.
inline std::string ColourText(COLORREF c) {
  return "RGB(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
         std::to_string(GetBValue(c)) + ")";
}
