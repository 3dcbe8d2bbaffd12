/*
 * Creates Cairo image surfaces and gives direct access to their pixels, flushing a surface before
 * its memory is touched so that drawing Cairo still has pending reaches the bytes.
 */
#include "platform/gdi/surfaces.h"

#include <bit>
#include <cstring>

namespace gdi_internal {

// DIB sections hand out BGRA bytes, which is Cairo's 32-bit layout only on a
// little-endian machine.
static_assert(std::endian::native == std::endian::little);

bool SurfaceSizeAllowed(long width, long height) {
  constexpr long kLargestSide = 16384;
  constexpr long kLargestArea = 64L * 1024 * 1024;
  // The sides are tested first, so the product stays at or below 16384 * 16384 = 2^28 and fits
  // even a 32-bit long.
  return width > 0 && height > 0 && width <= kLargestSide && height <= kLargestSide &&
         width * height <= kLargestArea;
}

SurfacePtr NewSurface(cairo_format_t format, int width, int height) {
  SurfacePtr surface(cairo_image_surface_create(format, width, height));
  // Cairo reports failure through an error surface, not a null pointer, so the status decides.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  return surface;
}

SurfacePtr OpaqueView(cairo_surface_t* argb) {
  cairo_surface_flush(argb);
  return SurfacePtr(cairo_image_surface_create_for_data(
      cairo_image_surface_get_data(argb), CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(argb),
      cairo_image_surface_get_height(argb), cairo_image_surface_get_stride(argb)));
}

std::uint32_t ReadPixel(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* row = cairo_image_surface_get_data(surface) +
                             std::ptrdiff_t(y) * cairo_image_surface_get_stride(surface);
  std::uint32_t pixel;
  std::memcpy(&pixel, row + std::ptrdiff_t(x) * 4, sizeof pixel);
  return pixel;
}

}  // namespace gdi_internal
