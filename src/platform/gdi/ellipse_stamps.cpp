#include "platform/gdi/ellipse_stamps.h"

#include "platform/gdi/strokes.h"

namespace gdi_internal {
namespace {

constexpr long kLargestStamp = 64;     // box side, pixels
constexpr int kWidestStampPen = 32;    // pixels
constexpr double kMargin = 2.0;        // around the box in the mask
constexpr std::size_t kMostStamps = 256;  // shapes kept before the cache starts again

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
// corner at (kMargin, kMargin); null when Cairo could not make it.
PatternPtr DrawMask(long width, long height, double rx, double ry, const PenData* outline) {
  SurfacePtr mask(cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width + 2 * kMargin),
                                             static_cast<int>(height + 2 * kMargin)));
  if (cairo_surface_status(mask.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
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
  if (cairo_pattern_status(pattern.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Whole-pixel shifts only: each mask pixel lands on one surface pixel.
  cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
  return pattern;
}

void PaintThrough(cairo_t* cr, cairo_pattern_t* mask, COLORREF colour, long left, long top) {
  cairo_matrix_t shift;
  cairo_matrix_init_translate(&shift, kMargin - static_cast<double>(left), kMargin - static_cast<double>(top));
  cairo_pattern_set_matrix(mask, &shift);
  SetColour(cr, colour);
  cairo_mask(cr, mask);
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

  const std::uint64_t key = StampKey(width, height, pen, brush.draws);
  auto stamp = reg.ellipseStamps.find(key);
  if (stamp == reg.ellipseStamps.end()) {
    const double inset = pen.draws ? pen.width / 2.0 : 0.0;
    const double rx = width / 2.0 - inset;
    const double ry = height / 2.0 - inset;
    EllipseStamp made;
    if (brush.draws && !(made.fill = DrawMask(width, height, rx, ry, nullptr))) return false;
    if (pen.draws && !(made.outline = DrawMask(width, height, rx, ry, &pen))) return false;
    if (reg.ellipseStamps.size() >= kMostStamps) reg.ellipseStamps.clear();
    stamp = reg.ellipseStamps.emplace(key, std::move(made)).first;
  }
  cairo_t* cr = dc.cr.get();
  if (stamp->second.fill) PaintThrough(cr, stamp->second.fill.get(), brush.colour, box.left, box.top);
  if (stamp->second.outline) PaintThrough(cr, stamp->second.outline.get(), pen.colour, box.left, box.top);
  return true;
}

}  // namespace gdi_internal
