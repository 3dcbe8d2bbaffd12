#include "platform/gdi/ellipse_stamps.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/gdi/strokes.h"

namespace gdi_internal {
namespace {

constexpr long kLargestStamp = 64;     // box side, pixels
constexpr int kWidestStampPen = 32;    // pixels
constexpr double kMargin = 2.0;        // around the box in the mask
constexpr std::size_t kMostStamps = 256;  // shapes kept before the cache starts again
constexpr std::size_t kMostColours = 256;  // paints kept before that cache starts again

// Everything that fixes a shape's pixels, in one number.
std::uint64_t StampKey(long width, long height, const PenData& pen, bool fill) {
  std::uint64_t key = static_cast<std::uint64_t>(width);
  key = key << 8 | static_cast<std::uint64_t>(height);
  key = key << 1 | (fill ? 1u : 0u);
  key = key << 1 | (pen.draws ? 1u : 0u);
  if (!pen.draws) return key;
  key = key << 8 | static_cast<std::uint64_t>(pen.width);
  key = key << 4 | static_cast<std::uint64_t>(pen.dashStyle);
  key = key << 1 | (pen.geometric ? 1u : 0u);
  key = key << 4 | static_cast<std::uint64_t>(pen.cap);
  key = key << 4 | static_cast<std::uint64_t>(pen.join);
  return key;
}

// The coverage of the shape's fill or outline, with the box's top-left
// corner at (kMargin, kMargin), and the same bits for pixman; false when
// Cairo or pixman could not make them.
bool DrawMask(long width, long height, double rx, double ry, const PenData* outline, PatternPtr& made,
              PixmanImagePtr& bits) {
  SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width + 2 * kMargin),
                                             static_cast<int>(height + 2 * kMargin)));
  if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return false;
  ContextPtr cr(cairo_create(mask.get()));
  // As every device context draws.
  cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_EVEN_ODD);
  AddEllipsePath(cr.get(), kMargin + width / 2.0, kMargin + height / 2.0, rx, ry);
  if (outline) {
    StrokeCurrentPath(cr.get(), *outline);
  } else {
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    cairo_fill(cr.get());
  }
  cr.reset();
  cairo_surface_flush(mask.get());
  PatternPtr pattern(cairo_pattern_create_for_surface(mask.get()));
  if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS) return false;
  // Whole-pixel shifts only: each mask pixel lands on one surface pixel.
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
  // The pattern holds the surface, and so the bits, as long as the stamp lives.
  bits.reset(pixman_image_create_bits(PIXMAN_a8, cairo_image_surface_get_width(mask.get()),
                                      cairo_image_surface_get_height(mask.get()),
                                      reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(mask.get())),
                                      cairo_image_surface_get_stride(mask.get())));
  if (!bits) return false;
  made = std::move(pattern);
  return true;
}

// The target's pixels for pixman; null when it is no image surface of
// 32-bit pixels.
pixman_image_t* TargetPixels(DeviceContext& dc) {
  if (dc.pixelsTried) return dc.pixels.get();
  dc.pixelsTried = true;
  if (cairo_surface_get_type(dc.target) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  const cairo_format_t format = cairo_image_surface_get_format(dc.target);
  if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return nullptr;
  cairo_surface_flush(dc.target);
  unsigned char* data = cairo_image_surface_get_data(dc.target);
  if (!data) return nullptr;
  dc.pixels.reset(pixman_image_create_bits(format == CAIRO_FORMAT_RGB24 ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8,
                                           cairo_image_surface_get_width(dc.target),
                                           cairo_image_surface_get_height(dc.target),
                                           reinterpret_cast<std::uint32_t*>(data),
                                           cairo_image_surface_get_stride(dc.target)));
  return dc.pixels.get();
}

// An opaque paint of the colour, as Cairo turns the colour set by
// SetColour into pixman's (each 8-bit channel c as c * 257 of 65535); kept
// in the registry until its cache starts again.
pixman_image_t* SolidColour(Registry& reg, COLORREF colour) {
  auto found = reg.solidColours.find(colour);
  if (found != reg.solidColours.end()) return found->second.get();
  const pixman_color_t shade{static_cast<std::uint16_t>(GetRValue(colour) * 257),
                             static_cast<std::uint16_t>(GetGValue(colour) * 257),
                             static_cast<std::uint16_t>(GetBValue(colour) * 257), 0xFFFF};
  PixmanImagePtr paint(pixman_image_create_solid_fill(&shade));
  if (!paint) return nullptr;
  return reg.solidColours.emplace(colour, std::move(paint)).first->second.get();
}

// Paints the colour through the stamp's masks straight into the target's
// pixels, as Cairo's cairo_mask would (the OVER operator, whose result with
// an opaque colour and a mask of only 0 and 255 is the colour or the pixel
// as it was), without Cairo's work around it; within the surface and the
// clip, so exactly the pixels Cairo would set. False, with nothing drawn,
// when the target's pixels or a paint cannot be had.
bool PaintDirect(Registry& reg, DeviceContext& dc, const EllipseStamp& stamp, const PenData& pen,
                 const BrushData& brush, long left, long top) {
  if (!stamp.fillBits && !stamp.outlineBits) return true;  // neither pen nor brush draws
  pixman_image_t* pixels = TargetPixels(dc);
  if (!pixels) return false;
  // Room for both paints first: the cache must not start again between them.
  if (reg.solidColours.size() + 2 > kMostColours) reg.solidColours.clear();
  pixman_image_t* fillPaint = stamp.fillBits ? SolidColour(reg, brush.colour) : nullptr;
  pixman_image_t* outlinePaint = stamp.outlineBits ? SolidColour(reg, pen.colour) : nullptr;
  if ((stamp.fillBits && !fillPaint) || (stamp.outlineBits && !outlinePaint)) return false;
  pixman_image_t* anyMask = stamp.fillBits ? stamp.fillBits.get() : stamp.outlineBits.get();
  // The mask's whole area, cut to the surface and the clip.
  const auto margin = static_cast<long>(kMargin);
  long x0 = left - margin;
  long y0 = top - margin;
  long x1 = x0 + pixman_image_get_width(anyMask);
  long y1 = y0 + pixman_image_get_height(anyMask);
  x0 = std::max(x0, 0L);
  y0 = std::max(y0, 0L);
  x1 = std::min(x1, static_cast<long>(dc.width));
  y1 = std::min(y1, static_cast<long>(dc.height));
  if (dc.clipped) {
    x0 = std::max(x0, static_cast<long>(dc.clip.left));
    y0 = std::max(y0, static_cast<long>(dc.clip.top));
    x1 = std::min(x1, static_cast<long>(dc.clip.right));
    y1 = std::min(y1, static_cast<long>(dc.clip.bottom));
  }
  if (x1 <= x0 || y1 <= y0) return true;
  const auto composite = [&](pixman_image_t* paint, pixman_image_t* mask) {
    pixman_image_composite32(PIXMAN_OP_OVER, paint, mask, pixels, 0, 0, static_cast<int>(x0 - (left - margin)),
                             static_cast<int>(y0 - (top - margin)), static_cast<int>(x0), static_cast<int>(y0),
                             static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
  };
  // Cairo finishes whatever it has pending on the surface first and is told
  // after which pixels changed under it.
  cairo_surface_flush(dc.target);
  if (fillPaint) composite(fillPaint, stamp.fillBits.get());
  if (outlinePaint) composite(outlinePaint, stamp.outlineBits.get());
  cairo_surface_mark_dirty_rectangle(dc.target, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                                     static_cast<int>(y1 - y0));
  return true;
}

void PaintThrough(DeviceContext& dc, cairo_pattern_t* mask, COLORREF colour, long left, long top) {
  cairo_matrix_t shift;
  cairo_matrix_init_translate(&shift, kMargin - static_cast<double>(left), kMargin - static_cast<double>(top));
  cairo_pattern_set_matrix(mask, &shift);
  SetColour(dc, colour);
  cairo_mask(dc.cr.get(), mask);
}

}  // namespace

void AddEllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry) {
  constexpr double k = 0.5522847498307936;  // control distance of a quarter circle
  cairo_new_path(cr);
  cairo_move_to(cr, cx + rx, cy);
  cairo_curve_to(cr, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  cairo_curve_to(cr, cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  cairo_curve_to(cr, cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  cairo_curve_to(cr, cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  cairo_close_path(cr);
}

bool StampEllipse(Registry& reg, DeviceContext& dc, const RECT& box, const PenData& pen,
                  const BrushData& brush) {
  const long width = long(box.right) - box.left;
  const long height = long(box.bottom) - box.top;
  if (width > kLargestStamp || height > kLargestStamp) return false;
  if (pen.draws && pen.width > kWidestStampPen) return false;
  // Cairo cuts a shape that crosses the surface's edge or the clip before
  // rasterising it, which moves a few of its pixels: only whole shapes.
  if (box.left < 0 || box.top < 0 || box.right > dc.width || box.bottom > dc.height) return false;
  if (dc.clipped && (box.left < dc.clip.left || box.top < dc.clip.top || box.right > dc.clip.right ||
                     box.bottom > dc.clip.bottom))
    return false;

  // Never 0: the width is at least 1.
  const std::uint64_t key = StampKey(width, height, pen, brush.draws);
  EllipseStamp* stamp = key == reg.lastStampKey ? reg.lastStamp : nullptr;
  if (!stamp) {
    auto found = reg.ellipseStamps.find(key);
    if (found == reg.ellipseStamps.end()) {
      const double inset = pen.draws ? pen.width / 2.0 : 0.0;
      const double rx = width / 2.0 - inset;
      const double ry = height / 2.0 - inset;
      EllipseStamp made;
      if (brush.draws && !DrawMask(width, height, rx, ry, nullptr, made.fill, made.fillBits)) return false;
      if (pen.draws && !DrawMask(width, height, rx, ry, &pen, made.outline, made.outlineBits)) return false;
      if (reg.ellipseStamps.size() >= kMostStamps) {
        reg.ellipseStamps.clear();
        reg.lastStamp = nullptr;
        reg.lastStampKey = 0;
      }
      found = reg.ellipseStamps.emplace(key, std::move(made)).first;
    }
    stamp = &found->second;
    reg.lastStampKey = key;
    reg.lastStamp = stamp;
  }
  if (PaintDirect(reg, dc, *stamp, pen, brush, box.left, box.top)) return true;
  if (stamp->fill) PaintThrough(dc, stamp->fill.get(), brush.colour, box.left, box.top);
  if (stamp->outline) PaintThrough(dc, stamp->outline.get(), pen.colour, box.left, box.top);
  return true;
}

}  // namespace gdi_internal
