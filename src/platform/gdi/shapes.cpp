// Lines, polygons, rectangles and ellipses with the selected pen and brush.
#include <algorithm>

#include "platform/gdi/ellipse_stamps.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/registry.h"
#include "platform/gdi/strokes.h"

using namespace gdi_internal;

namespace {

// std::get throws when the variant holds another kind, so this relies on dc.pen pointing at an
// object that holds PenData. The reference goes straight into the registry's object, so use it
// while the mutex is held.
const PenData& PenOf(const DeviceContext& dc) { return std::get<PenData>(dc.pen->data); }
const BrushData& BrushOf(const DeviceContext& dc) { return std::get<BrushData>(dc.brush->data); }

// Corners given in any order, as [left, right) x [top, bottom).
RECT Normalised(int left, int top, int right, int bottom) {
  // Corners (10, 8) and (2, 3) become {2, 3, 10, 8}. Equal coordinates stay equal, which is how
  // callers detect an empty box.
  return RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
              std::max(top, bottom)};
}

// Keeps the corners as the caller gave them, before any normalising or clamping. The returned
// reference lets FillRect correct the brush in the stored call. Callers test dc.record first.
gdirecord::Call& RecordCorners(DeviceContext& dc, gdirecord::Shape shape, long left, long top,
                               long right, long bottom) {
  const POINT corners[2] = {POINT{static_cast<LONG>(left), static_cast<LONG>(top)},
                            POINT{static_cast<LONG>(right), static_cast<LONG>(bottom)}};
  return RecordCall(dc, shape, corners, 2);
}

}  // namespace

BOOL MoveToEx(HDC dcHandle, int x, int y, POINT* previous) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return FALSE;
  // Written on success alone; a failed lookup leaves the caller's point untouched.
  if (previous) *previous = dc->position;
  dc->position = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dcHandle, int x, int y) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return FALSE;
  // Copies the old position before it moves. With a 1-pixel solid pen, (0,0) to (5,0) covers x 0
  // to 4, and a following LineTo starts at pixel 5, so chained lines do not paint the joint twice.
  const POINT points[2] = {dc->position, POINT{x, y}};
  if (dc->record) RecordCall(*dc, gdirecord::Shape::kLine, points, 2);
  StrokePoints(*dc, PenOf(*dc), points, 2, false);
  dc->position = points[1];
  return TRUE;
}

BOOL Polyline(HDC dcHandle, const POINT* points, int count) {
  // Rejected before the lock is taken. The current position is neither read nor moved here, unlike
  // in LineTo.
  if (!points || count < 2) return FALSE;
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return FALSE;
  if (dc->record) RecordCall(*dc, gdirecord::Shape::kPolyline, points, count);
  StrokePoints(*dc, PenOf(*dc), points, count, false);
  return TRUE;
}

BOOL Polygon(HDC dcHandle, const POINT* points, int count) {
  if (!points || count < 2) return FALSE;
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return FALSE;
  if (dc->record) RecordCall(*dc, gdirecord::Shape::kPolygon, points, count);
  // Fill first, so the outline lands on top of it. Two points pass the count check, but FillPoints
  // draws nothing below three, leaving just the stroke there and back.
  if (BrushOf(*dc).draws) FillPoints(*dc, BrushOf(*dc).colour, points, count);
  StrokePoints(*dc, PenOf(*dc), points, count, true);
  return TRUE;
}

BOOL Rectangle(HDC dcHandle, int left, int top, int right, int bottom) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return FALSE;
  if (dc->record) RecordCorners(*dc, gdirecord::Shape::kRectangle, left, top, right, bottom);
  const RECT r = Normalised(left, top, right, bottom);
  // An empty box still counts as success, and it has already been recorded.
  if (r.right == r.left || r.bottom == r.top) return TRUE;
  if (BrushOf(*dc).draws) FillBox(*dc, BrushOf(*dc).colour, r.left, r.top, r.right, r.bottom);
  const PenData& pen = PenOf(*dc);
  if (!pen.draws) return TRUE;
  const int w = pen.width;
  // A 3-pixel pen on a box 3 wide leaves no interior. This comes before the dash test, so a dashed
  // pen also gives a solid box here.
  if (long(r.right) - r.left <= w || long(r.bottom) - r.top <= w) {
    // The frame covers the whole box.
    FillBox(*dc, pen.colour, r.left, r.top, r.right, r.bottom);
    return TRUE;
  }
  if (pen.dashStyle == PS_SOLID && (w <= 3 || pen.join == CAIRO_LINE_JOIN_MITER)) {
    // Four bands of whole pixels, filled: the same pixels as the stroke (a
    // round join up to 3 px wide still covers the corner pixel), at a
    // fraction of its cost.
    FillFrame(*dc, pen.colour, r.left, r.top, r.right, r.bottom, w);
    return TRUE;
  }
  // The frame lies inside the box: its outer pixels are the box's edges.
  const int near = w / 2;
  // The odd pixel goes to the far side because StrokePoints shifts odd widths by half a pixel. For
  // width 5 on 0 to 20, the points are 2 and 17, stroked about 2.5 and 17.5, covering 0 to 5 and
  // 15 to 20.
  const int far = w / 2 + w % 2;
  const POINT frame[4] = {POINT{r.left + near, r.top + near}, POINT{r.right - far, r.top + near},
                          POINT{r.right - far, r.bottom - far},
                          POINT{r.left + near, r.bottom - far}};
  StrokePoints(*dc, pen, frame, 4, true);
  return TRUE;
}

int FillRect(HDC dcHandle, const RECT* rect, HBRUSH brushHandle) {
  if (!rect) return 0;
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  const BrushData* brush = FindObjectData<BrushData>(*reg, brushHandle);
  // The brush comes from the argument, not the selection; a dead handle or one of another kind
  // fails the call.
  if (!dc || !brush) return 0;
  if (dc->record) {
    gdirecord::Call& call =
        RecordCorners(*dc, gdirecord::Shape::kFillRect, rect->left, rect->top, rect->right, rect->bottom);
    // RecordCall stored the selected brush, so replace it with the one used here.
    call.brush = gdirecord::Brush{brush->draws, brush->colour};
  }
  // The rectangle is not normalised: with right <= left or bottom <= top, FillBox draws nothing,
  // yet the result is 1.
  if (brush->draws) FillBox(*dc, brush->colour, rect->left, rect->top, rect->right, rect->bottom);
  return 1;
}

BOOL Ellipse(HDC dcHandle, int left, int top, int right, int bottom) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return FALSE;
  if (dc->record) RecordCorners(*dc, gdirecord::Shape::kEllipse, left, top, right, bottom);
  RECT r = Normalised(left, top, right, bottom);
  if (r.right == r.left || r.bottom == r.top) return TRUE;
  r = RECT{static_cast<LONG>(ClampCoordinate(r.left)), static_cast<LONG>(ClampCoordinate(r.top)),
           static_cast<LONG>(ClampCoordinate(r.right)),
           static_cast<LONG>(ClampCoordinate(r.bottom))};
  const PenData& pen = PenOf(*dc);
  const BrushData& brush = BrushOf(*dc);
  // The outline lies inside the box; the fill under it reaches its middle,
  // so one path serves both.
  const double inset = pen.draws ? pen.width / 2.0 : 0.0;
  // Box 0 to 10 with a 2-pixel pen: inset 1, radius 4 about centre 5, so the stroke's outer edge
  // touches 0 and 10.
  const double rx = (r.right - r.left) / 2.0 - inset;
  const double ry = (r.bottom - r.top) / 2.0 - inset;
  // The pen is at least as thick as the box, as with width 3 on 3 pixels (1.5 - 1.5 = 0), so no
  // ellipse path remains and the box is filled, in the pen's colour if it draws.
  if (rx <= 0 || ry <= 0) {
    if (pen.draws || brush.draws) {
      FillBox(*dc, pen.draws ? pen.colour : brush.colour, r.left, r.top, r.right, r.bottom);
    }
    return TRUE;
  }
  // A true result means the ellipse is done; otherwise the Cairo path below draws it.
  if (StampEllipse(*reg, *dc, r, pen, brush)) return TRUE;
  cairo_t* cr = dc->cr.get();
  AddEllipsePath(cr, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0, rx, ry);
  if (brush.draws) {
    // Going through SetColour keeps dc.sourceColour in step with Cairo's source. The fill
    // preserves the path because the outline reuses it.
    SetColour(*dc, brush.colour);
    cairo_fill_preserve(cr);
  }
  if (pen.draws) {
    StrokeCurrentPath(*dc, pen);
  } else {
    // No stroke consumes the path here, so drop it or it would stay current in the context.
    cairo_new_path(cr);
  }
  return TRUE;
}
