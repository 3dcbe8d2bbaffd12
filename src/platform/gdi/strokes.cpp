#include "platform/gdi/strokes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/gdi.h"

namespace gdi_internal {
namespace {

struct PointD {
  double x;
  double y;
};

struct Box {
  double left, top, right, bottom;
};

// The surface widened by `margin`: what lies beyond cannot show.
Box VisibleBox(const DeviceContext& dc, double margin) {
  return Box{-margin, -margin, dc.width + margin, dc.height + margin};
}

bool InSafeRange(const POINT* points, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::labs(points[i].x) > kSafeCoordinate || std::labs(points[i].y) > kSafeCoordinate) {
      return false;
    }
  }
  return true;
}

// Cosmetic dash lengths in pixels and geometric ones in pen widths, from
// PS_DASH to PS_DASHDOTDOT.
constexpr double kCosmeticDashes[4][6] = {{18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
constexpr double kGeometricDashes[4][6] = {{3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
constexpr int kDashCounts[4] = {2, 2, 4, 6};

void ApplyDash(cairo_t* cr, const PenData& pen, cairo_line_cap_t cap) {
  if (pen.dashStyle < PS_DASH || pen.dashStyle > PS_DASHDOTDOT) {
    if (cairo_get_dash_count(cr) != 0) cairo_set_dash(cr, nullptr, 0, 0);
    return;
  }
  const int style = pen.dashStyle - PS_DASH;
  const double scale = pen.geometric ? pen.width : 1.0;
  // Round and square caps grow every dash by a width; take it from the dash
  // and give it to the gap so the pattern keeps its lengths.
  const double grow = cap == CAIRO_LINE_CAP_BUTT ? 0.0 : pen.width;
  double dashes[6];
  for (int i = 0; i < kDashCounts[style]; ++i) {
    const double length = (pen.geometric ? kGeometricDashes : kCosmeticDashes)[style][i] * scale;
    dashes[i] = (i % 2 == 0) ? std::max(0.0, length - grow) : length + grow;
  }
  cairo_set_dash(cr, dashes, kDashCounts[style], 0);
}

// The pen's width, ends, joins and dashes; its colour is the caller's.
void ApplyPenShape(cairo_t* cr, const PenData& pen) {
  // A 1-pixel line has flat ends so that it covers exactly its pixels.
  const cairo_line_cap_t cap = pen.width == 1 ? CAIRO_LINE_CAP_BUTT : pen.cap;
  cairo_set_line_width(cr, pen.width);
  cairo_set_line_cap(cr, cap);
  cairo_set_line_join(cr, pen.join);
  ApplyDash(cr, pen, cap);
}

void SetSourceColour(cairo_t* cr, COLORREF colour) {
  cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
}

PointD Direction(PointD from, PointD to) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  return length > 0 ? PointD{dx / length, dy / length} : PointD{0, 0};
}

// A 1-pixel segment through pixel centres, moved back half a pixel along
// itself: its first pixel is covered whole and its last left out.
void AddThinSegment(cairo_t* cr, PointD a, PointD b) {
  const PointD d = Direction(a, b);
  cairo_move_to(cr, a.x + 0.5 - 0.5 * d.x, a.y + 0.5 - 0.5 * d.y);
  cairo_line_to(cr, b.x + 0.5 - 0.5 * d.x, b.y + 0.5 - 0.5 * d.y);
}

PointD ToD(POINT p) { return PointD{double(p.x), double(p.y)}; }

// Open thin polyline: the ends follow AddThinSegment, the corners the pixel
// centres. False when every point is the same (nothing to draw).
bool AddThinPolyline(cairo_t* cr, const POINT* p, int count) {
  int first = 1;
  while (first < count && p[first].x == p[0].x && p[first].y == p[0].y) ++first;
  if (first == count) return false;
  int last = count - 2;
  while (last > 0 && p[last].x == p[count - 1].x && p[last].y == p[count - 1].y) --last;
  const PointD start = Direction(ToD(p[0]), ToD(p[first]));
  const PointD end = Direction(ToD(p[last]), ToD(p[count - 1]));
  cairo_move_to(cr, p[0].x + 0.5 - 0.5 * start.x, p[0].y + 0.5 - 0.5 * start.y);
  for (int i = 1; i + 1 < count; ++i) cairo_line_to(cr, p[i].x + 0.5, p[i].y + 0.5);
  cairo_line_to(cr, p[count - 1].x + 0.5 - 0.5 * end.x, p[count - 1].y + 0.5 - 0.5 * end.y);
  return true;
}

// Liang-Barsky: cuts the segment to the box; false when none of it is inside.
bool ClipSegment(PointD& a, PointD& b, const Box& box) {
  double t0 = 0.0;
  double t1 = 1.0;
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  const PointD start = a;
  a = PointD{start.x + t0 * dx, start.y + t0 * dy};
  b = PointD{start.x + t1 * dx, start.y + t1 * dy};
  return true;
}

// Lines with far-away points: each segment cut to what can show, drawn on
// its own (joins at cut points do not show).
void AddCutLines(DeviceContext& dc, const PenData& pen, const POINT* p, int count, bool closed) {
  cairo_t* cr = dc.cr.get();
  const Box box = VisibleBox(dc, pen.width + 16.0);
  const double offset = pen.width % 2 ? 0.5 : 0.0;
  const int segments = closed ? count : count - 1;
  for (int i = 0; i < segments; ++i) {
    PointD a = ToD(p[i]);
    PointD b = ToD(p[(i + 1) % count]);
    if (!ClipSegment(a, b, box)) continue;
    if (pen.width == 1) {
      AddThinSegment(cr, a, b);
    } else {
      cairo_move_to(cr, a.x + offset, a.y + offset);
      cairo_line_to(cr, b.x + offset, b.y + offset);
    }
  }
}

// Sutherland-Hodgman against one edge of the box (keep where inside() holds).
template <class Inside, class Cross>
std::vector<PointD> ClipPolygonEdge(const std::vector<PointD>& in, Inside inside, Cross cross) {
  std::vector<PointD> out;
  for (size_t i = 0; i < in.size(); ++i) {
    const PointD& cur = in[i];
    const PointD& prev = in[(i + in.size() - 1) % in.size()];
    if (inside(cur)) {
      if (!inside(prev)) out.push_back(cross(prev, cur));
      out.push_back(cur);
    } else if (inside(prev)) {
      out.push_back(cross(prev, cur));
    }
  }
  return out;
}

std::vector<PointD> ClipPolygon(std::vector<PointD> poly, const Box& box) {
  auto atX = [](PointD a, PointD b, double x) {
    return PointD{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
  };
  auto atY = [](PointD a, PointD b, double y) {
    return PointD{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
  };
  poly = ClipPolygonEdge(
      poly, [&](PointD p) { return p.x >= box.left; },
      [&](PointD a, PointD b) { return atX(a, b, box.left); });
  poly = ClipPolygonEdge(
      poly, [&](PointD p) { return p.x <= box.right; },
      [&](PointD a, PointD b) { return atX(a, b, box.right); });
  poly = ClipPolygonEdge(
      poly, [&](PointD p) { return p.y >= box.top; },
      [&](PointD a, PointD b) { return atY(a, b, box.top); });
  poly = ClipPolygonEdge(
      poly, [&](PointD p) { return p.y <= box.bottom; },
      [&](PointD a, PointD b) { return atY(a, b, box.bottom); });
  return poly;
}

}  // namespace

void SetColour(DeviceContext& dc, COLORREF colour) {
  if (dc.sourceColour == colour) return;
  SetSourceColour(dc.cr.get(), colour);
  dc.sourceColour = colour;
}

void StrokeCurrentPath(DeviceContext& dc, const PenData& pen) {
  ApplyPenShape(dc.cr.get(), pen);
  SetColour(dc, pen.colour);
  cairo_stroke(dc.cr.get());
}

void StrokeCurrentPath(cairo_t* cr, const PenData& pen) {
  ApplyPenShape(cr, pen);
  SetSourceColour(cr, pen.colour);
  cairo_stroke(cr);
}

void StrokePoints(DeviceContext& dc, const PenData& pen, const POINT* points, int count,
                  bool closed) {
  if (!pen.draws || count < 2) return;
  cairo_t* cr = dc.cr.get();
  cairo_new_path(cr);
  if (!InSafeRange(points, count)) {
    AddCutLines(dc, pen, points, count, closed);
  } else if (pen.width == 1 && !closed) {
    if (!AddThinPolyline(cr, points, count)) return;
  } else {
    // Odd widths are centred on pixel centres, even ones on pixel edges, so
    // a line of width w covers w whole pixels across.
    const double offset = pen.width % 2 ? 0.5 : 0.0;
    cairo_move_to(cr, points[0].x + offset, points[0].y + offset);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + offset, points[i].y + offset);
    if (closed) cairo_close_path(cr);
  }
  StrokeCurrentPath(dc, pen);
}

void FillPoints(DeviceContext& dc, COLORREF colour, const POINT* points, int count) {
  if (count < 3) return;
  cairo_t* cr = dc.cr.get();
  cairo_new_path(cr);
  // Vertices at pixel centres: a centre on a left or top edge is inside, on a
  // right or bottom edge outside, which is the platform's rule. The range is
  // checked on the way: a path with a far point is dropped before anything
  // is drawn, and the polygon cut to what can show instead.
  bool safe = InSafeRange(points, 1);
  if (safe) cairo_move_to(cr, points[0].x + 0.5, points[0].y + 0.5);
  for (int i = 1; safe && i < count; ++i) {
    safe = InSafeRange(points + i, 1);
    if (safe) cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
  }
  if (!safe) {
    cairo_new_path(cr);
    std::vector<PointD> poly(count);
    for (int i = 0; i < count; ++i) poly[i] = PointD{points[i].x + 0.5, points[i].y + 0.5};
    poly = ClipPolygon(std::move(poly), VisibleBox(dc, 16.0));
    if (poly.size() < 3) return;
    cairo_move_to(cr, poly[0].x, poly[0].y);
    for (size_t i = 1; i < poly.size(); ++i) cairo_line_to(cr, poly[i].x, poly[i].y);
  }
  cairo_close_path(cr);
  SetColour(dc, colour);
  cairo_fill(cr);
}

void FillBox(DeviceContext& dc, COLORREF colour, long left, long top, long right, long bottom) {
  if (right <= left || bottom <= top) return;
  cairo_t* cr = dc.cr.get();
  cairo_new_path(cr);
  left = ClampCoordinate(left);
  top = ClampCoordinate(top);
  right = ClampCoordinate(right);
  bottom = ClampCoordinate(bottom);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  SetColour(dc, colour);
  cairo_fill(cr);
}

void FillFrame(DeviceContext& dc, COLORREF colour, long left, long top, long right, long bottom, int width) {
  cairo_t* cr = dc.cr.get();
  cairo_new_path(cr);
  const long outer[4] = {ClampCoordinate(left), ClampCoordinate(top), ClampCoordinate(right), ClampCoordinate(bottom)};
  const long inner[4] = {ClampCoordinate(left + width), ClampCoordinate(top + width), ClampCoordinate(right - width),
                         ClampCoordinate(bottom - width)};
  // The outer box with the inner one, when there is one, cut out by the
  // even-odd rule.
  cairo_rectangle(cr, outer[0], outer[1], outer[2] - outer[0], outer[3] - outer[1]);
  if (inner[2] > inner[0] && inner[3] > inner[1])
    cairo_rectangle(cr, inner[0], inner[1], inner[2] - inner[0], inner[3] - inner[1]);
  SetColour(dc, colour);
  cairo_fill(cr);
}

}  // namespace gdi_internal
