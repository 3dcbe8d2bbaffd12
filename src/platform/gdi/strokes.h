// Lines and fills on a device context's cairo context, with the platform's
// pixel rules. Internal; every function: caller holds the registry mutex.
#pragma once

#include "platform/gdi/coordinates.h"
#include "platform/gdi/registry.h"

namespace gdi_internal {

// Makes the colour the source of dc's cairo context. Drawing after drawing
// in one colour keeps the source Cairo has (a new one is a pattern made and
// freed every time), known from dc.sourceColour without asking Cairo.
void SetColour(DeviceContext& dc, COLORREF colour);

// Strokes connected lines through the points (closed: back to the first) with
// the pen. A 1-pixel open line covers whole pixels from the first point up to,
// not including, the last, as the platform draws it.
void StrokePoints(DeviceContext& dc, const PenData& pen, const POINT* points, int count,
                  bool closed);

// Strokes Cairo's current path with the pen (its width, ends, joins, dashes
// and colour) and clears the path.
void StrokeCurrentPath(DeviceContext& dc, const PenData& pen);

// The same on any cairo context (a mask being drawn, say).
void StrokeCurrentPath(cairo_t* cr, const PenData& pen);

// Fills the polygon through the points with the colour, odd-even rule; the
// pixels on its right and bottom edges stay out.
void FillPoints(DeviceContext& dc, COLORREF colour, const POINT* points, int count);

// Fills [left, right) x [top, bottom) with the colour.
void FillBox(DeviceContext& dc, COLORREF colour, long left, long top, long right, long bottom);

// Fills the band `width` pixels wide just inside the edges of [left, right) x
// [top, bottom) with the colour (all of the box when the bands meet).
void FillFrame(DeviceContext& dc, COLORREF colour, long left, long top, long right, long bottom, int width);

}  // namespace gdi_internal
