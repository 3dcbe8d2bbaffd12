// What one refresh drew through the drawing layer, turned into bare Cairo
// calls before timing, so a benchmark can set the plug-in's refresh beside
// pure rasterisation of the same geometry.
#pragma once

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"

struct CairoOp {
  enum Kind { kFill, kStroke, kEllipse, kBox, kText } kind = kFill;
  std::vector<double> xy;  // path points, or centre and radii for an ellipse, or a box, or the text's origin
  bool closed = false;
  bool fill = false;
  bool stroke = false;
  double fillRgb[3] = {0, 0, 0};
  double strokeRgb[3] = {0, 0, 0};
  double width = 1;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND;
  std::string text;  // kText: Latin-1 turned to UTF-8
  double fontSize = 0;
  bool bold = false;
  // kEllipse of a small shape wholly on the surface: its fill and outline
  // coverage, drawn once per shape (ops of one shape share them), painted at
  // (left, top) - the idea the drawing layer uses. Null: drawn as a path.
  std::shared_ptr<cairo_pattern_t> fillMask;
  std::shared_ptr<cairo_pattern_t> strokeMask;
  double left = 0, top = 0;
};

// Cairo paths for the recorded calls, as the drawing layer builds them, on a
// surface of `width` x `height` pixels; text calls become Cairo text of the
// same size and weight when `withText`.
std::vector<CairoOp> ToCairo(const std::vector<gdirecord::Call>& calls, bool withText, int width, int height);

// Draws the operations on `cr` (no antialias, even-odd, round joins are the
// caller's settings).
void Replay(cairo_t* cr, const std::vector<CairoOp>& ops);

// The bare side of a refresh benchmark: `ops` replayed once an iteration on
// an RGB surface of width x height with the layer's settings (no antialias,
// even-odd, round joins).
void ReplayEachIteration(benchmark::State& state, const std::vector<CairoOp>& ops, int width, int height);

// The path the drawing layer builds for an ellipse: four Bezier quarters.
void AddEllipse(cairo_t* cr, double cx, double cy, double rx, double ry);

// The bare side's small ellipse as the layer draws one: its coverage in a
// box of width x height, filled or outlined (line width, ends), drawn once
// into an A8 mask with the box's corner at (kMaskMargin, kMaskMargin) ...
inline constexpr double kMaskMargin = 2.0;
std::shared_ptr<cairo_pattern_t> EllipseMask(long width, long height, double rx, double ry, bool outline,
                                             double lineWidth, cairo_line_cap_t cap);
// ... and painted in the current source with the box's corner at (left, top).
void PaintMask(cairo_t* cr, cairo_pattern_t* mask, double left, double top);
