// The floor of the drawing benchmarks: what one refresh drew through the
// drawing layer, turned before timing into the bare library calls that
// paint the same pixels by the same means as the layer: Cairo paths for
// lines, polygons, boxes and text, and every small ellipse through a
// coverage mask made once per shape and composited with pixman straight
// into the surface's pixels. What a refresh costs beyond the floor is the
// plug-in's and the layer's own work.
#pragma once

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"

using PixmanImage = std::shared_ptr<pixman_image_t>;

struct CairoOp {
  enum Kind { kFill, kStroke, kEllipse, kStamp, kBox, kFrame, kText } kind = kFill;
  // kFill, kStroke: the path's points; kEllipse: centre and radii; kBox:
  // left, top, right, bottom; kFrame: the same and the frame's width.
  std::vector<double> xy;
  bool closed = false;
  bool fill = false;    // kEllipse, kStamp
  bool stroke = false;  // kEllipse, kStamp
  COLORREF fillColour = 0;    // kFill, kEllipse, kBox, kFrame, kText
  COLORREF strokeColour = 0;  // kStroke, kEllipse
  double width = 1;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
  cairo_line_join_t join = CAIRO_LINE_JOIN_ROUND;
  // kText: UTF-8, drawn with its baseline's left end at xy[0], xy[1].
  std::string text;
  std::shared_ptr<cairo_scaled_font_t> font;
  // kStamp: the shape's coverage, made once per shape, and the paints, made
  // once per colour, painted with the mask's box corner at (left, top).
  PixmanImage fillMask, strokeMask, fillPaint, strokePaint;
  long left = 0, top = 0;
};

// The floor's ops for the recorded calls on a surface of `width` x `height`
// pixels (no clip); text calls only when `withText`.
std::vector<CairoOp> ToCairo(const std::vector<gdirecord::Call>& calls, bool withText, int width, int height);

// An RGB surface as a compatible bitmap of the layer is, with a Cairo
// context set as the layer sets every device context (no antialias,
// even-odd), and its pixels for pixman.
class FloorSurface {
 public:
  FloorSurface(int width, int height);
  ~FloorSurface();
  FloorSurface(const FloorSurface&) = delete;
  FloorSurface& operator=(const FloorSurface&) = delete;

  void Draw(const std::vector<CairoOp>& ops);
  // A small ellipse's coverage painted as the layer paints it: OVER, cut
  // to the surface, Cairo flushed before and told after.
  void Stamp(pixman_image_t* paint, pixman_image_t* mask, long left, long top);
  void SetColour(COLORREF colour);
  cairo_t* cr() const { return cr_; }
  COLORREF Pixel(int x, int y) const;
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void StrokeWith(const CairoOp& op);

  int width_;
  int height_;
  cairo_surface_t* surface_;
  cairo_t* cr_;
  pixman_image_t* pixels_;
  COLORREF colour_ = CLR_INVALID;
  cairo_scaled_font_t* font_ = nullptr;
};

// The bare side of a refresh benchmark: `ops` drawn once an iteration on a
// floor surface of width x height.
void ReplayEachIteration(benchmark::State& state, const std::vector<CairoOp>& ops, int width, int height);

// "" when every pixel of the layer's context equals the floor's; else how
// many differ and the first of them.
std::string PixelsDiffer(HDC layer, const FloorSurface& floor);

// The path the drawing layer builds for an ellipse: four Bezier quarters.
void AddEllipse(cairo_t* cr, double cx, double cy, double rx, double ry);

// A small ellipse's coverage as the layer makes it: the ellipse of radii
// rx, ry centred in a box of width x height, filled or outlined (line width,
// ends, joins), drawn with Cairo once into an A8 mask with the box's corner
// kMaskMargin pixels in.
inline constexpr long kMaskMargin = 2;
PixmanImage EllipseMask(long width, long height, double rx, double ry, bool outline, double lineWidth,
                        cairo_line_cap_t cap, cairo_line_join_t join = CAIRO_LINE_JOIN_ROUND);

// An opaque paint of the colour, as Cairo turns a colour into pixman's.
PixmanImage SolidPaint(COLORREF colour);
