// Image surfaces behind bitmaps and windows. Internal.
#pragma once

#include <cstdint>

#include "platform/gdi/registry.h"

namespace gdi_internal {

// Sides of 1 to 16384 pixels and at most 64 mega-pixels: what a screen or a
// drawing buffer can need, and no more memory than that.
bool SurfaceSizeAllowed(long width, long height);

// A zero-filled image surface; null when Cairo could not make it.
SurfacePtr NewSurface(cairo_format_t format, int width, int height);

// An RGB24 surface over an ARGB32 surface's pixels (its alpha ignored); the
// pixels must outlive it.
SurfacePtr OpaqueView(cairo_surface_t* argb);

// The pixel at (x, y) as stored: 0xAARRGGBB, premultiplied, alpha undefined
// for RGB24. The point must lie inside the surface.
std::uint32_t ReadPixel(cairo_surface_t* surface, int x, int y);

}  // namespace gdi_internal
