// The drawing record of a device context (recording.h).
#include "platform/gdi/recording.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/registry.h"

namespace gdi_internal {

// The caller holds the registry mutex and has checked that dc.record is set. Pen and brush are
// copied by value, so later selections or deletions do not alter the entry. The returned reference
// lets the caller fill in further fields, such as text, but the next recorded call may move the
// entries and invalidate it.
gdirecord::Call& RecordCall(DeviceContext& dc, gdirecord::Shape shape, const POINT* points,
                            int count) {
  gdirecord::Call call;
  call.shape = shape;
  const PenData& pen = std::get<PenData>(dc.pen->data);
  call.pen = gdirecord::Pen{pen.draws, pen.style, pen.width, pen.colour};
  const BrushData& brush = std::get<BrushData>(dc.brush->data);
  call.brush = gdirecord::Brush{brush.draws, brush.colour};
  if (points && count > 0) call.points.assign(points, points + count);
  dc.record->push_back(std::move(call));
  return dc.record->back();
}

}  // namespace gdi_internal

using namespace gdi_internal;

namespace gdirecord {

bool Start(HDC dcHandle) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc) return false;
  // A fresh vector replaces any earlier one, so calls from two runs never mix.
  dc->record = std::make_unique<std::vector<Call>>();
  return true;
}

std::vector<Call> Stop(HDC dcHandle) {
  LockedRegistry reg;
  DeviceContext* dc = FindContext(*reg, dcHandle);
  if (!dc || !dc->record) return {};
  std::vector<Call> calls = std::move(*dc->record);
  // The null pointer marks recording as off; an empty vector would still count as running.
  dc->record.reset();
  return calls;
}

const char* ShapeName(Shape shape) {
  switch (shape) {
    case Shape::kLine: return "line";
    case Shape::kPolyline: return "polyline";
    case Shape::kPolygon: return "polygon";
    case Shape::kRectangle: return "rectangle";
    case Shape::kEllipse: return "ellipse";
    case Shape::kFillRect: return "fillRect";
    case Shape::kText: return "text";
    case Shape::kDrawText: return "drawText";
    case Shape::kBitBlt: return "bitBlt";
    case Shape::kAlphaBlend: return "alphaBlend";
    case Shape::kMemoryContext: return "memoryContext";
  }
  // Reached only by a value outside the enumeration. With no default case, compilers can warn when
  // a new shape lacks a name.
  return "?";
}

}  // namespace gdirecord
