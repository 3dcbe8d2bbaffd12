#include "cairo_replay.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>

namespace {

constexpr long kLargestMask = 64;  // box side in pixels, as the layer's

void Rgb(COLORREF c, double out[3]) {
  out[0] = GetRValue(c) / 255.0;
  out[1] = GetGValue(c) / 255.0;
  out[2] = GetBValue(c) / 255.0;
}

std::string Utf8OfLatin1(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

// The box, outline or fill, the pen's width (it insets the fill too) and ends.
using MaskKey = std::tuple<long, long, bool, int, int>;

void PaintThrough(cairo_t* cr, cairo_pattern_t* mask, const double rgb[3], double left, double top) {
  cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
  PaintMask(cr, mask, left, top);
}

}  // namespace

void AddEllipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  constexpr double k = 0.5522847498307936;
  cairo_new_path(cr);
  cairo_move_to(cr, cx + rx, cy);
  cairo_curve_to(cr, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  cairo_curve_to(cr, cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  cairo_curve_to(cr, cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  cairo_curve_to(cr, cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  cairo_close_path(cr);
}

std::shared_ptr<cairo_pattern_t> EllipseMask(long width, long height, double rx, double ry, bool outline,
                                             double lineWidth, cairo_line_cap_t cap) {
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width + 2 * kMaskMargin),
                                                     static_cast<int>(height + 2 * kMaskMargin));
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  AddEllipse(cr, kMaskMargin + width / 2.0, kMaskMargin + height / 2.0, rx, ry);
  if (outline) {
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, cap);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
  cairo_surface_destroy(mask);
  // Whole-pixel shifts only: each mask pixel lands on one surface pixel.
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  return std::shared_ptr<cairo_pattern_t>(pattern, cairo_pattern_destroy);
}

void PaintMask(cairo_t* cr, cairo_pattern_t* mask, double left, double top) {
  cairo_matrix_t shift;
  cairo_matrix_init_translate(&shift, kMaskMargin - left, kMaskMargin - top);
  cairo_pattern_set_matrix(mask, &shift);
  cairo_mask(cr, mask);
}

std::vector<CairoOp> ToCairo(const std::vector<gdirecord::Call>& calls, bool withText, int surfaceWidth,
                             int surfaceHeight) {
  std::vector<CairoOp> ops;
  std::map<MaskKey, std::shared_ptr<cairo_pattern_t>> masks;
  const auto mask = [&masks](long width, long height, const CairoOp& op, bool outline) {
    const MaskKey key{width, height, outline, op.stroke ? int(op.width) : 0, outline ? int(op.cap) : 0};
    auto& made = masks[key];
    if (!made) made = EllipseMask(width, height, op.xy[2], op.xy[3], outline, op.width, op.cap);
    return made;
  };
  for (const gdirecord::Call& call : calls) {
    CairoOp op;
    Rgb(call.brush.colour, op.fillRgb);
    Rgb(call.pen.colour, op.strokeRgb);
    op.width = call.pen.width;
    op.cap = (call.pen.width == 1 || (call.pen.style & PS_ENDCAP_MASK) == PS_ENDCAP_FLAT) ? CAIRO_LINE_CAP_BUTT
                                                                                          : CAIRO_LINE_CAP_ROUND;
    op.stroke = call.pen.draws;
    op.fill = call.brush.draws;
    const double offset = call.pen.width % 2 ? 0.5 : 0.0;
    switch (call.shape) {
      case gdirecord::Shape::kPolygon:
        if (op.fill && call.points.size() >= 3) {
          CairoOp fill = op;
          fill.kind = CairoOp::kFill;
          fill.closed = true;
          for (const POINT& p : call.points) fill.xy.insert(fill.xy.end(), {p.x + 0.5, p.y + 0.5});
          ops.push_back(fill);
        }
        if (op.stroke) {
          op.kind = CairoOp::kStroke;
          op.closed = true;
          for (const POINT& p : call.points) op.xy.insert(op.xy.end(), {p.x + offset, p.y + offset});
          ops.push_back(op);
        }
        break;
      case gdirecord::Shape::kLine:
      case gdirecord::Shape::kPolyline:
        if (call.points.size() < 2 || !op.stroke) break;
        op.kind = CairoOp::kStroke;
        for (const POINT& p : call.points) op.xy.insert(op.xy.end(), {p.x + offset, p.y + offset});
        ops.push_back(op);
        break;
      case gdirecord::Shape::kEllipse: {
        op.kind = CairoOp::kEllipse;
        const double inset = op.stroke ? call.pen.width / 2.0 : 0.0;
        const POINT a = call.points[0];
        const POINT b = call.points[1];
        op.xy = {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (b.x - a.x) / 2.0 - inset, (b.y - a.y) / 2.0 - inset};
        const long width = long(b.x) - a.x;
        const long height = long(b.y) - a.y;
        if (width > 0 && height > 0 && width <= kLargestMask && height <= kLargestMask && a.x >= 0 && a.y >= 0 &&
            b.x <= surfaceWidth && b.y <= surfaceHeight && op.xy[2] > 0 && op.xy[3] > 0) {
          if (op.fill) op.fillMask = mask(width, height, op, false);
          if (op.stroke) op.strokeMask = mask(width, height, op, true);
          op.left = a.x;
          op.top = a.y;
        }
        ops.push_back(op);
        break;
      }
      case gdirecord::Shape::kFillRect:
      case gdirecord::Shape::kRectangle:
        op.kind = CairoOp::kBox;
        op.xy = {double(call.points[0].x), double(call.points[0].y), double(call.points[1].x - call.points[0].x),
                 double(call.points[1].y - call.points[0].y)};
        ops.push_back(op);
        break;
      case gdirecord::Shape::kText:
      case gdirecord::Shape::kDrawText:
        if (!withText || call.text.empty()) break;
        op.kind = CairoOp::kText;
        Rgb(call.textColour, op.fillRgb);
        op.fontSize = call.fontHeight > 0 ? call.fontHeight : 13;
        op.bold = call.fontBold;
        op.xy = {double(call.points[0].x), call.points[0].y + op.fontSize * 0.8};
        op.text = Utf8OfLatin1(call.text);
        ops.push_back(op);
        break;
      default:
        break;
    }
  }
  return ops;
}

void Replay(cairo_t* cr, const std::vector<CairoOp>& ops) {
  for (const CairoOp& op : ops) {
    cairo_new_path(cr);
    switch (op.kind) {
      case CairoOp::kFill:
      case CairoOp::kStroke:
        cairo_move_to(cr, op.xy[0], op.xy[1]);
        for (std::size_t i = 2; i + 1 < op.xy.size(); i += 2) cairo_line_to(cr, op.xy[i], op.xy[i + 1]);
        if (op.closed) cairo_close_path(cr);
        if (op.kind == CairoOp::kFill) {
          cairo_set_source_rgb(cr, op.fillRgb[0], op.fillRgb[1], op.fillRgb[2]);
          cairo_fill(cr);
        } else {
          cairo_set_line_width(cr, op.width);
          cairo_set_line_cap(cr, op.cap);
          cairo_set_source_rgb(cr, op.strokeRgb[0], op.strokeRgb[1], op.strokeRgb[2]);
          cairo_stroke(cr);
        }
        break;
      case CairoOp::kEllipse:
        if (op.fillMask || op.strokeMask) {
          if (op.fillMask) PaintThrough(cr, op.fillMask.get(), op.fillRgb, op.left, op.top);
          if (op.strokeMask) PaintThrough(cr, op.strokeMask.get(), op.strokeRgb, op.left, op.top);
          break;
        }
        AddEllipse(cr, op.xy[0], op.xy[1], op.xy[2], op.xy[3]);
        if (op.fill) {
          cairo_set_source_rgb(cr, op.fillRgb[0], op.fillRgb[1], op.fillRgb[2]);
          cairo_fill_preserve(cr);
        }
        if (op.stroke) {
          cairo_set_line_width(cr, op.width);
          cairo_set_line_cap(cr, op.cap);
          cairo_set_source_rgb(cr, op.strokeRgb[0], op.strokeRgb[1], op.strokeRgb[2]);
          cairo_stroke(cr);
        } else {
          cairo_new_path(cr);
        }
        break;
      case CairoOp::kBox:
        cairo_rectangle(cr, op.xy[0], op.xy[1], op.xy[2], op.xy[3]);
        cairo_set_source_rgb(cr, op.fillRgb[0], op.fillRgb[1], op.fillRgb[2]);
        cairo_fill(cr);
        break;
      case CairoOp::kText:
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               op.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, op.fontSize);
        cairo_set_source_rgb(cr, op.fillRgb[0], op.fillRgb[1], op.fillRgb[2]);
        cairo_move_to(cr, op.xy[0], op.xy[1]);
        cairo_show_text(cr, op.text.c_str());
        cairo_new_path(cr);
        break;
    }
  }
}

void ReplayEachIteration(benchmark::State& state, const std::vector<CairoOp>& ops, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (auto _ : state) {
    Replay(cr, ops);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[100]);
  }
  state.counters["ops"] = static_cast<double>(ops.size());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
