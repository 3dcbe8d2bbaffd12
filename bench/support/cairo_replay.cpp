/*
 * Turns recorded drawing calls into a flat list of prepared Cairo and pixman operations, then
 * paints that list on an in-memory surface whose pixels can be compared with the layer's. ToCairo
 * hands the calls one by one to a Converter, which settles geometry, text alignment, masks, paints
 * and fonts, so that little but library calls is left for FloorSurface::Draw. Operations are
 * painted in the order recorded, later ones over earlier ones. Cairo and pixman write to the same
 * pixel memory, so a stamp has to flush Cairo first and report the changed area afterwards.
 */
#include "cairo_replay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>

#include "platform/gdi/fonts.h"

namespace {

// Both sides are tested against this: a 64 by 64 box can still get a mask, a 65 by 10 box is drawn
// as a path.
constexpr long kLargestMask = 64;  // box side in pixels, as the layer's
constexpr int kWidestMaskPen = 32;

// A COLORREF keeps red in its lowest byte, so shifts 0, 8 and 16 pick red, green and blue, scaled
// to the 0 to 1 that Cairo takes.
double Channel(COLORREF c, int shift) { return ((c >> shift) & 0xFF) / 255.0; }

// The pen's ends and joins as the layer makes them: a 1-pixel line has flat
// ends; a cosmetic pen's are round.
cairo_line_cap_t CapOf(const gdirecord::Pen& pen) {
  if (pen.width == 1 || !(pen.style & PS_GEOMETRIC)) return pen.width == 1 ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND;
  switch (pen.style & PS_ENDCAP_MASK) {
    case PS_ENDCAP_FLAT: return CAIRO_LINE_CAP_BUTT;
    case PS_ENDCAP_SQUARE: return CAIRO_LINE_CAP_SQUARE;
    default: return CAIRO_LINE_CAP_ROUND;
  }
}

cairo_line_join_t JoinOf(const gdirecord::Pen& pen) {
  if (!(pen.style & PS_GEOMETRIC)) return CAIRO_LINE_JOIN_ROUND;
  switch (pen.style & PS_JOIN_MASK) {
    case PS_JOIN_BEVEL: return CAIRO_LINE_JOIN_BEVEL;
    case PS_JOIN_MITER: return CAIRO_LINE_JOIN_MITER;
    default: return CAIRO_LINE_JOIN_ROUND;
  }
}

CairoOp StrokeOf(const gdirecord::Pen& pen) {
  CairoOp op;
  op.kind = CairoOp::kStroke;
  op.strokeColour = pen.colour;
  op.width = pen.width;
  op.cap = CapOf(pen);
  op.join = JoinOf(pen);
  return op;
}

// A 1-pixel open line as the layer lays it: through pixel centres, its ends
// moved back half a pixel along the line, so the first pixel is covered
// whole and the last left out. Empty when every point is the same.
std::vector<double> ThinLinePath(const std::vector<POINT>& p) {
  // Needs at least two points, which AddLine ensures; with one, count - 2 below would wrap round.
  // A line from (2, 5) to (6, 5) becomes (2.0, 5.5) to (6.0, 5.5), which covers pixels 2 to 5 and
  // leaves out 6.
  const std::size_t count = p.size();
  // Repeated points at the start give no direction, so the first one that differs sets it.
  std::size_t first = 1;
  while (first < count && p[first].x == p[0].x && p[first].y == p[0].y) ++first;
  if (first == count) return {};
  // The same from the other end. Not all points are equal here, so the search stops at one that
  // differs from the last and the direction has a length.
  std::size_t last = count - 2;
  while (last > 0 && p[last].x == p[count - 1].x && p[last].y == p[count - 1].y) --last;
  const auto direction = [](POINT from, POINT to) {
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
    const double length = std::hypot(dx, dy);
    return length > 0 ? std::pair{dx / length, dy / length} : std::pair{0.0, 0.0};
  };
  const auto [sx, sy] = direction(p[0], p[first]);
  const auto [ex, ey] = direction(p[last], p[count - 1]);
  std::vector<double> xy{p[0].x + 0.5 - 0.5 * sx, p[0].y + 0.5 - 0.5 * sy};
  for (std::size_t i = 1; i + 1 < count; ++i) xy.insert(xy.end(), {p[i].x + 0.5, p[i].y + 0.5});
  xy.insert(xy.end(), {p[count - 1].x + 0.5 - 0.5 * ex, p[count - 1].y + 0.5 - 0.5 * ey});
  return xy;
}

// With offset 0.5 the points lie on pixel centres, where a stroke of odd width fills whole pixels;
// an even width needs the pixel corners, offset 0.
std::vector<double> OffsetPath(const std::vector<POINT>& points, double offset) {
  std::vector<double> xy;
  xy.reserve(points.size() * 2);
  for (const POINT& p : points) xy.insert(xy.end(), {p.x + offset, p.y + offset});
  return xy;
}

CairoOp BoxOf(COLORREF colour, long left, long top, long right, long bottom) {
  CairoOp op;
  op.kind = CairoOp::kBox;
  op.fillColour = colour;
  op.xy = {double(left), double(top), double(right), double(bottom)};
  return op;
}

// The box, outline or fill, the pen's width (it insets the fill too), ends
// and joins.
using MaskKey = std::tuple<long, long, bool, int, int, int>;

// Converts the calls, keeping one mask per shape, one paint per colour and
// one font per size.
class Converter {
 public:
  Converter(bool withText, int width, int height) : withText_(withText), width_(width), height_(height) {}

  // Appends the operations of one call, if it paints anything, so the list keeps the calls' order.
  // Box-like shapes and text read points[0], and the boxes points[1] too, without checking the
  // count.
  void Add(const gdirecord::Call& call) {
    switch (call.shape) {
      case gdirecord::Shape::kPolygon: AddPolygon(call); break;
      case gdirecord::Shape::kLine:
      case gdirecord::Shape::kPolyline: AddLine(call.pen, call.points); break;
      case gdirecord::Shape::kEllipse: AddEllipseCall(call); break;
      case gdirecord::Shape::kFillRect:
        if (call.brush.draws)
          ops_.push_back(BoxOf(call.brush.colour, call.points[0].x, call.points[0].y, call.points[1].x, call.points[1].y));
        break;
      case gdirecord::Shape::kRectangle: AddRectangle(call); break;
      case gdirecord::Shape::kText:
        if (withText_ && !call.text.empty()) AddText(call);
        break;
      default: break;
    }
  }

  // Moves the list out, so it is meant to be called once, after the last Add.
  std::vector<CairoOp> Take() { return std::move(ops_); }

 private:
  void AddPolygon(const gdirecord::Call& call) {
    if (call.points.size() < 2) return;
    // Two points enclose no area, so they get an outline at most. The fill comes first because the
    // outline has to lie over its edge.
    if (call.brush.draws && call.points.size() >= 3) {
      CairoOp fill;
      fill.kind = CairoOp::kFill;
      fill.fillColour = call.brush.colour;
      fill.closed = true;
      fill.xy = OffsetPath(call.points, 0.5);
      ops_.push_back(std::move(fill));
    }
    if (!call.pen.draws) return;
    CairoOp stroke = StrokeOf(call.pen);
    stroke.closed = true;
    stroke.xy = OffsetPath(call.points, call.pen.width % 2 ? 0.5 : 0.0);
    ops_.push_back(std::move(stroke));
  }

  void AddLine(const gdirecord::Pen& pen, const std::vector<POINT>& points) {
    if (!pen.draws || points.size() < 2) return;
    CairoOp op = StrokeOf(pen);
    // Only the 1-pixel line has its ends shifted; wider pens go through the points themselves. A
    // 1-pixel line without length yields an empty path and is dropped, as AddPath needs a first
    // point.
    op.xy = pen.width == 1 ? ThinLinePath(points) : OffsetPath(points, pen.width % 2 ? 0.5 : 0.0);
    if (!op.xy.empty()) ops_.push_back(std::move(op));
  }

  void AddEllipseCall(const gdirecord::Call& call) {
    const POINT a = call.points[0];
    const POINT b = call.points[1];
    const long left = std::min(a.x, b.x), right = std::max(a.x, b.x);
    const long top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
    if (left == right || top == bottom) return;
    // Half the pen's width is taken off the radii so that the outline's outer edge touches the
    // box: a 10 by 6 box with a 2-pixel pen gets radii 4 and 2.
    const double inset = call.pen.draws ? call.pen.width / 2.0 : 0.0;
    const double rx = (right - left) / 2.0 - inset;
    const double ry = (bottom - top) / 2.0 - inset;
    // The pen is as wide as the box or wider, so no ellipse is left inside it: a 4 by 4 box with a
    // 4-pixel pen has radius 0 and becomes a plain box, in the pen's colour if there is a pen.
    if (rx <= 0 || ry <= 0) {
      if (call.pen.draws || call.brush.draws)
        ops_.push_back(BoxOf(call.pen.draws ? call.pen.colour : call.brush.colour, left, top, right, bottom));
      return;
    }
    CairoOp op = StrokeOf(call.pen);
    op.fill = call.brush.draws;
    op.stroke = call.pen.draws;
    op.fillColour = call.brush.colour;
    const long width = right - left;
    const long height = bottom - top;
    // A mask is used only for a small box that lies wholly on the surface; a box that sticks out
    // by a single pixel takes the path branch.
    if (width <= kLargestMask && height <= kLargestMask && (!op.stroke || call.pen.width <= kWidestMaskPen) &&
        left >= 0 && top >= 0 && right <= width_ && bottom <= height_) {
      op.kind = CairoOp::kStamp;
      if (op.fill) {
        op.fillMask = Mask(width, height, rx, ry, false, op);
        op.fillPaint = Paint(op.fillColour);
      }
      if (op.stroke) {
        op.strokeMask = Mask(width, height, rx, ry, true, op);
        op.strokePaint = Paint(op.strokeColour);
      }
      op.left = left;
      op.top = top;
    } else {
      op.kind = CairoOp::kEllipse;
      op.xy = {(left + right) / 2.0, (top + bottom) / 2.0, rx, ry};
    }
    ops_.push_back(std::move(op));
  }

  void AddRectangle(const gdirecord::Call& call) {
    const long left = std::min(call.points[0].x, call.points[1].x);
    const long right = std::max(call.points[0].x, call.points[1].x);
    const long top = std::min(call.points[0].y, call.points[1].y);
    const long bottom = std::max(call.points[0].y, call.points[1].y);
    if (left == right || top == bottom) return;
    if (call.brush.draws) ops_.push_back(BoxOf(call.brush.colour, left, top, right, bottom));
    if (!call.pen.draws) return;
    const int w = call.pen.width;
    // Opposite sides of the outline meet or overlap, so the pen covers the whole box and there is
    // no interior to leave open.
    if (right - left <= w || bottom - top <= w) {
      ops_.push_back(BoxOf(call.pen.colour, left, top, right, bottom));
      return;
    }
    // A wide cosmetic pen is drawn solid whatever its style.
    const int dash = call.pen.style & PS_STYLE_MASK;
    const bool solid = dash == PS_SOLID || dash == PS_INSIDEFRAME || (!(call.pen.style & PS_GEOMETRIC) && w > 1);
    // These outlines can be painted as one box with a hole, whose width travels as the fifth value
    // of xy. The others go through AddPolygon, which strokes them with the pen's join.
    if (solid && (w <= 3 || JoinOf(call.pen) == CAIRO_LINE_JOIN_MITER)) {
      CairoOp frame = BoxOf(call.pen.colour, left, top, right, bottom);
      frame.kind = CairoOp::kFrame;
      frame.xy.push_back(w);
      ops_.push_back(std::move(frame));
      return;
    }
    // Moves the path inwards so that the stroke stays within the box. For w = 3 and a box from 0
    // to 10, near is 1 and far is 2; with AddPolygon's half pixel the path runs at 1.5 and 8.5,
    // and the stroke covers 0 to 3 and 7 to 10.
    const long near = w / 2, far = w / 2 + w % 2;
    AddPolygon(gdirecord::Call{gdirecord::Shape::kPolygon, call.pen, gdirecord::Brush{false, 0},
                               {POINT{LONG(left + near), LONG(top + near)}, POINT{LONG(right - far), LONG(top + near)},
                                POINT{LONG(right - far), LONG(bottom - far)}, POINT{LONG(left + near), LONG(bottom - far)}}});
  }

  void AddText(const gdirecord::Call& call) {
    const gdi_internal::FontData& font = Font(call.fontHeight, call.fontBold);
    CairoOp op;
    op.kind = CairoOp::kText;
    op.fillColour = call.textColour;
    gdi_internal::AnsiToUtf8(call.text.data(), static_cast<int>(call.text.size()), op.text);
    // Takes a reference of its own, because the operations outlive the Converter and its font map.
    op.font = std::shared_ptr<cairo_scaled_font_t>(cairo_scaled_font_reference(font.font.get()),
                                                   cairo_scaled_font_destroy);
    const int width = gdi_internal::TextWidth(font, op.text.c_str());
    long left = call.points[0].x;
    // TA_CENTER serves as the mask for the horizontal bits, since it contains the bit of TA_RIGHT;
    // hence the comparisons with whole values. TA_BASELINE does the same for the vertical bits
    // below.
    if ((call.textAlign & TA_CENTER) == TA_RIGHT) left -= width;
    if ((call.textAlign & TA_CENTER) == TA_CENTER) left -= width / 2;
    long top = call.points[0].y;
    if ((call.textAlign & TA_BASELINE) == TA_BOTTOM) top -= font.ascent + font.descent;
    if ((call.textAlign & TA_BASELINE) == TA_BASELINE) top -= font.ascent;
    // Cairo places text by its baseline, so the ascent is added to the top. For TA_BASELINE this
    // cancels the subtraction above and the call's own y comes out.
    op.xy = {double(left), double(top + font.ascent)};
    ops_.push_back(std::move(op));
  }

  PixmanImage Mask(long width, long height, double rx, double ry, bool outline, const CairoOp& op) {
    const MaskKey key{width, height, outline, outline ? int(op.width) : 0, outline ? int(op.cap) : 0,
                      outline ? int(op.join) : 0};
    PixmanImage& made = masks_[key];
    if (!made) made = EllipseMask(width, height, rx, ry, outline, op.width, op.cap, op.join);
    return made;
  }

  // A new map entry starts as a null pointer, which marks a colour whose paint has yet to be made.
  PixmanImage Paint(COLORREF colour) {
    PixmanImage& made = paints_[colour];
    if (!made) made = SolidPaint(colour);
    return made;
  }

  // The returned reference stays valid while further fonts are added, as a std::map does not move
  // its elements.
  const gdi_internal::FontData& Font(int cell, bool bold) {
    gdi_internal::FontData& font = fonts_[{cell, bold}];
    if (!font.font) font = gdi_internal::MakeSansFont(cell, bold);
    return font;
  }

  bool withText_;
  int width_, height_;
  std::vector<CairoOp> ops_;
  std::map<MaskKey, PixmanImage> masks_;
  std::map<COLORREF, PixmanImage> paints_;
  std::map<std::pair<int, bool>, gdi_internal::FontData> fonts_;
};

// Expects at least one point in xy, stored as x, y pairs. Leaves the path current for the caller
// to fill or stroke.
void AddPath(cairo_t* cr, const CairoOp& op) {
  cairo_new_path(cr);
  cairo_move_to(cr, op.xy[0], op.xy[1]);
  for (std::size_t i = 2; i + 1 < op.xy.size(); i += 2) cairo_line_to(cr, op.xy[i], op.xy[i + 1]);
  if (op.closed) cairo_close_path(cr);
}

}  // namespace

void AddEllipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  // Sets how far each control point lies from its quarter's end, as a share of the radius. The
  // path is only built here; painting and clearing it are up to the caller.
  constexpr double k = 0.5522847498307936;
  cairo_new_path(cr);
  cairo_move_to(cr, cx + rx, cy);
  cairo_curve_to(cr, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  cairo_curve_to(cr, cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  cairo_curve_to(cr, cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  cairo_curve_to(cr, cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  cairo_close_path(cr);
}

PixmanImage EllipseMask(long width, long height, double rx, double ry, bool outline, double lineWidth,
                        cairo_line_cap_t cap, cairo_line_join_t join) {
  // The margin is added on both sides, so a 10 by 6 box gives a 14 by 10 mask with the ellipse
  // centred at (7, 5). No source is set: Cairo's default is opaque black, which writes full alpha
  // into the mask.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, static_cast<int>(width + 2 * kMaskMargin),
                                                     static_cast<int>(height + 2 * kMaskMargin));
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  AddEllipse(cr, kMaskMargin + width / 2.0, kMaskMargin + height / 2.0, rx, ry);
  if (outline) {
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, cap);
    cairo_set_line_join(cr, join);
    cairo_stroke(cr);
  } else {
    cairo_fill(cr);
  }
  // The context drops its own reference to the surface, but the one from its creation remains, so
  // the bits stay alive. The flush makes sure they are complete before pixman reads them directly.
  cairo_destroy(cr);
  cairo_surface_flush(mask);
  pixman_image_t* bits = pixman_image_create_bits(
      PIXMAN_a8, cairo_image_surface_get_width(mask), cairo_image_surface_get_height(mask),
      reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(mask)), cairo_image_surface_get_stride(mask));
  // The bits are the Cairo surface's: it goes with the image.
  pixman_image_set_destroy_function(
      bits, [](pixman_image_t*, void* surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); },
      mask);
  return PixmanImage(bits, pixman_image_unref);
}

PixmanImage SolidPaint(COLORREF colour) {
  // Widens 8 bits to 16 so that both ends are met exactly: 255 * 257 is 65535, and 0x80 becomes
  // 0x8080.
  const pixman_color_t shade{static_cast<std::uint16_t>(GetRValue(colour) * 257),
                             static_cast<std::uint16_t>(GetGValue(colour) * 257),
                             static_cast<std::uint16_t>(GetBValue(colour) * 257), 0xFFFF};
  return PixmanImage(pixman_image_create_solid_fill(&shade), pixman_image_unref);
}

std::vector<CairoOp> ToCairo(const std::vector<gdirecord::Call>& calls, bool withText, int width, int height) {
  // The caches last for this one conversion; the operations hold shared pointers to what they use.
  Converter converter(withText, width, height);
  for (const gdirecord::Call& call : calls) converter.Add(call);
  return converter.Take();
}

FloorSurface::FloorSurface(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
      cr_(cairo_create(surface_)),
      pixels_(pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height,
                                       reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_)),
                                       cairo_image_surface_get_stride(surface_))) {
  cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
}

FloorSurface::~FloorSurface() {
  // The pixman image only borrows the surface's pixels, so it goes before the surface that owns
  // them.
  pixman_image_unref(pixels_);
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

void FloorSurface::SetColour(COLORREF colour) {
  // A bare program too keeps the source while the colour stays.
  if (colour == colour_) return;
  // Remembers what the context's source is, so a source set directly through cr() would go
  // unnoticed here.
  colour_ = colour;
  cairo_set_source_rgb(cr_, Channel(colour, 0), Channel(colour, 8), Channel(colour, 16));
}

// Strokes the context's current path, which must already be built; cairo_stroke then clears it.
void FloorSurface::StrokeWith(const CairoOp& op) {
  cairo_set_line_width(cr_, op.width);
  cairo_set_line_cap(cr_, op.cap);
  cairo_set_line_join(cr_, op.join);
  SetColour(op.strokeColour);
  cairo_stroke(cr_);
}

void FloorSurface::Stamp(pixman_image_t* paint, pixman_image_t* mask, long left, long top) {
  // Cuts the mask's rectangle to the surface. With left = 1 and a mask 14 wide, the mask would
  // start at -1, so x0 is 0, x1 is 13 and the mask is read from its column 1.
  const long x0 = std::max(left - kMaskMargin, 0L);
  const long y0 = std::max(top - kMaskMargin, 0L);
  const long x1 = std::min(left - kMaskMargin + pixman_image_get_width(mask), long(width_));
  const long y1 = std::min(top - kMaskMargin + pixman_image_get_height(mask), long(height_));
  if (x1 <= x0 || y1 <= y0) return;
  // Pixman writes behind Cairo's back: pending drawing must reach the pixels first, and Cairo must
  // learn of the change before it draws there again.
  cairo_surface_flush(surface_);
  pixman_image_composite32(PIXMAN_OP_OVER, paint, mask, pixels_, 0, 0, int(x0 - (left - kMaskMargin)),
                           int(y0 - (top - kMaskMargin)), int(x0), int(y0), int(x1 - x0), int(y1 - y0));
  cairo_surface_mark_dirty_rectangle(surface_, int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

void FloorSurface::Draw(const std::vector<CairoOp>& ops) {
  for (const CairoOp& op : ops) {
    switch (op.kind) {
      case CairoOp::kFill:
        AddPath(cr_, op);
        SetColour(op.fillColour);
        cairo_fill(cr_);
        break;
      case CairoOp::kStroke:
        AddPath(cr_, op);
        StrokeWith(op);
        break;
      case CairoOp::kStamp:
        // The fill goes down before the outline, which has to lie on top.
        if (op.fillMask) Stamp(op.fillPaint.get(), op.fillMask.get(), op.left, op.top);
        if (op.strokeMask) Stamp(op.strokePaint.get(), op.strokeMask.get(), op.left, op.top);
        break;
      case CairoOp::kEllipse:
        AddEllipse(cr_, op.xy[0], op.xy[1], op.xy[2], op.xy[3]);
        if (op.fill) {
          SetColour(op.fillColour);
          // Keeps the path, as the outline uses the same one.
          cairo_fill_preserve(cr_);
        }
        if (op.stroke) {
          StrokeWith(op);
        } else {
          // Without an outline nothing has consumed the path, so it is dropped here.
          cairo_new_path(cr_);
        }
        break;
      case CairoOp::kBox:
      case CairoOp::kFrame:
        cairo_new_path(cr_);
        cairo_rectangle(cr_, op.xy[0], op.xy[1], op.xy[2] - op.xy[0], op.xy[3] - op.xy[1]);
        // The inner box becomes a hole through the even-odd rule set in the constructor: a box of
        // 10 by 8 with a 3-pixel frame leaves 4 by 2 open. If the sides would meet, the whole box
        // is filled.
        if (op.kind == CairoOp::kFrame && op.xy[2] - op.xy[0] > 2 * op.xy[4] && op.xy[3] - op.xy[1] > 2 * op.xy[4])
          cairo_rectangle(cr_, op.xy[0] + op.xy[4], op.xy[1] + op.xy[4], op.xy[2] - op.xy[0] - 2 * op.xy[4],
                          op.xy[3] - op.xy[1] - 2 * op.xy[4]);
        SetColour(op.fillColour);
        cairo_fill(cr_);
        break;
      case CairoOp::kText:
        // Sets the font only when it changes, as SetColour does with the source.
        if (font_ != op.font.get()) {
          font_ = op.font.get();
          cairo_set_scaled_font(cr_, font_);
        }
        SetColour(op.fillColour);
        cairo_new_path(cr_);
        cairo_move_to(cr_, op.xy[0], op.xy[1]);
        cairo_show_text(cr_, op.text.c_str());
        // cairo_show_text leaves the current point at the end of the text, so it is cleared for
        // the next operation.
        cairo_new_path(cr_);
        break;
    }
  }
}

// Makes no range check: x and y must lie on the surface. Its 32-bit pixels hold red in bits 16 to
// 23, the reverse of a COLORREF, so the channels are put together anew.
COLORREF FloorSurface::Pixel(int x, int y) const {
  cairo_surface_flush(surface_);
  const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

void ReplayEachIteration(benchmark::State& state, const std::vector<CairoOp>& ops, int width, int height) {
  // Created outside the loop so that its cost is not timed. It is not wiped between iterations;
  // each draws over the last one's picture.
  FloorSurface floor(width, height);
  for (auto _ : state) {
    floor.Draw(ops);
    // Reading a pixel flushes Cairo's drawing within the timed part. The surface must be at least
    // 101 pixels wide and high for it.
    benchmark::DoNotOptimize(floor.Pixel(100, 100));
  }
  state.counters["ops"] = static_cast<double>(ops.size());
}

std::string PixelsDiffer(HDC layer, const FloorSurface& floor) {
  long differing = 0;
  std::string first;
  for (int y = 0; y < floor.height(); ++y) {
    for (int x = 0; x < floor.width(); ++x) {
      const COLORREF mine = GetPixel(layer, x, y);
      const COLORREF bare = floor.Pixel(x, y);
      if (mine == bare) continue;
      // Only the first difference is described, the topmost row's leftmost, but the count runs on
      // over the whole surface.
      if (differing++ == 0) {
        char text[96];
        // The values are printed as COLORREFs, blue first: pure red reads 0000FF.
        std::snprintf(text, sizeof text, "first at (%d, %d): layer %06lX, floor %06lX", x, y,
                      static_cast<unsigned long>(mine), static_cast<unsigned long>(bare));
        first = text;
      }
    }
  }
  return differing == 0 ? std::string() : std::to_string(differing) + " pixels differ, " + first;
}
