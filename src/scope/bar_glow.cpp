// The glowing styles (hungarian, saab): a soft halo around a lit, held or
// no-entry bar, wider on its face side, drawn into a 32-bit bitmap and
// blended over the screen, then the bar's line on top.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "config/palette.h"
#include "platform/gdi/gdi.h"
#include "scope/bar_rules.h"
#include "scope/bar_shapes.h"
#include "scope/scope_screen.h"

namespace glow_shape {

// The glow's box may hold at most this many pixels; a larger one (a bar
// reaching far off the screen) is left without glow.
constexpr std::int64_t kLargestGlowBox = 400000;

struct Glow {
  double faceRadius = 0.0;
  double backRadius = 0.0;
  double peakAlpha = 0.0;
  COLORREF colour = 0;
};

// Premultiplied BGRA of every pixel of the box: the peak alpha falling off
// with the square of the distance to the nearest point of the bar, out to
// the face or back radius by the side that point is on.
void PaintGlow(std::uint32_t* pixels, long left, long top, long width, long height, const BarLook& bar,
               const Glow& glow) {
  const double red = GetRValue(glow.colour);
  const double green = GetGValue(glow.colour);
  const double blue = GetBValue(glow.colour);
  for (long j = 0; j < height; ++j) {
    for (long i = 0; i < width; ++i) {
      const double px = left + i + 0.5;
      const double py = top + j + 0.5;
      double best = 1e18;
      double side = 0.0;
      for (std::size_t s = 0; s + 1 < bar.pixels.size(); ++s) {
        const double ax = bar.pixels[s].x, ay = bar.pixels[s].y;
        const double dx = bar.pixels[s + 1].x - ax, dy = bar.pixels[s + 1].y - ay;
        const double squared = dx * dx + dy * dy;
        const double t = squared < 1e-9 ? 0.0 : std::clamp(((px - ax) * dx + (py - ay) * dy) / squared, 0.0, 1.0);
        const double cx = ax + t * dx, cy = ay + t * dy;
        const double distance = (px - cx) * (px - cx) + (py - cy) * (py - cy);
        if (distance < best) {
          best = distance;
          side = (px - cx) * bar.face.x + (py - cy) * bar.face.y;
        }
      }
      const double distance = std::sqrt(best);
      const double radius = side >= 0 ? glow.faceRadius : glow.backRadius;
      std::uint32_t value = 0;
      if (distance < radius) {
        const double fall = 1.0 - distance / radius;
        const double a = glow.peakAlpha * fall * fall;
        const std::uint32_t alpha = static_cast<std::uint32_t>(a) & 0xFF;
        const std::uint32_t r = static_cast<std::uint32_t>(a * red / 255) & 0xFF;
        const std::uint32_t g = static_cast<std::uint32_t>(a * green / 255) & 0xFF;
        const std::uint32_t b = static_cast<std::uint32_t>(a * blue / 255) & 0xFF;
        value = (alpha << 24) | (r << 16) | (g << 8) | b;
      }
      pixels[j * width + i] = value;
    }
  }
}

void DrawGlow(HDC dc, const BarLook& bar, const Glow& glow) {
  const long reach = static_cast<long>(glow.faceRadius) + 2;
  const long left = long(bar.box.left) - reach;
  const long top = long(bar.box.top) - reach;
  const std::int64_t width = std::int64_t(bar.box.right) - bar.box.left + 2 * std::int64_t(reach);
  const std::int64_t height = std::int64_t(bar.box.bottom) - bar.box.top + 2 * std::int64_t(reach);
  if (width <= 0 || height <= 0 || width * height > kLargestGlowBox) return;

  const HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    return;
  }
  PaintGlow(static_cast<std::uint32_t*>(bits), left, top, static_cast<long>(width), static_cast<long>(height), bar,
            glow);
  const HGDIOBJ old = SelectObject(memory, bitmap);
  AlphaBlend(dc, static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height),
             memory, 0, 0, static_cast<int>(width), static_cast<int>(height),
             BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

}  // namespace glow_shape

void DrawGlowBar(ScopeScreen& screen, HDC dc, const BarLook& bar, int style) {
  const COLORREF raw = PickStateColour(screen.paletteCopy, screen.barStyleCopy, bar.state, RGB(255, 70, 56),
                                       style == kStyleSaab ? RGB(149, 151, 147) : RGB(58, 228, 118), RGB(74, 80, 88));
  const GlowSetting setting = screen.paletteCopy.glow[static_cast<std::size_t>(screen.barStyleCopy)];
  // The settings reader keeps these in range; a palette from anywhere else
  // still never sizes a bitmap beyond them.
  const int strength = std::clamp(setting.strength, 0, 100);
  const int size = std::clamp(setting.size, 50, 200);
  if (strength > 0 && (bar.glowGate || bar.heldShown)) {
    glow_shape::Glow glow;
    const double z = size / 100.0;
    glow.faceRadius = BarScale() * (bar.apron ? 12 : 24) * z;
    glow.backRadius = bar.bidi ? glow.faceRadius : BarScale() * (bar.apron ? 5 : 8) * z;
    glow.peakAlpha = (bar.brightness / 100.0) * (bar.apron ? 95 : 170) * (strength / 100.0);
    glow.colour = raw;
    glow_shape::DrawGlow(dc, bar, glow);
  }
  StrokeBarPolyline(dc, bar.pixels.data(), static_cast<int>(bar.pixels.size()),
                    DimApronColour(raw, bar.brightness, bar.apron, bar.lit), BarPenWidth(bar.apron ? 2 : (bar.mine ? 4 : 3)));
}
