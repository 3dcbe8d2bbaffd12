// A font as the library keeps it, apart from the registry so the font maker
// can hand one back without including the registry that stocks its fonts.
// Internal to varnoke-gdi.
#pragma once

#include <cairo.h>

#include <memory>

namespace gdi_internal {

struct CairoScaledFontDeleter {
  void operator()(cairo_scaled_font_t* f) const { cairo_scaled_font_destroy(f); }
};
using ScaledFontPtr = std::unique_ptr<cairo_scaled_font_t, CairoScaledFontDeleter>;

struct FontData {
  ScaledFontPtr font;
  int ascent = 0;   // pixels above the baseline
  int descent = 0;  // pixels below it; ascent + descent is the cell height
  bool bold = false;
};

}  // namespace gdi_internal
