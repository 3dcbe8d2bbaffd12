// A record of what is drawn on one device context, for tests that assert on
// the calls (pen, brush, shape, points, text) as well as on the pixels.
//
// Recording is off on every context until Start; while off, a drawing call
// pays one pointer test. The record lives with the context: releasing or
// deleting the context ends it, so take it with Stop first.
#pragma once

#include <vector>

#include "platform/gdi/record_types.h"
#include "platform/gdi/wintypes.h"

namespace gdirecord {

// Starts a new, empty record of `dc`'s calls (dropping one already running).
// False for a dead context.
bool Start(HDC dc);

// The calls recorded since Start, in order; recording stops. Empty when the
// context is dead or was not recording.
std::vector<Call> Stop(HDC dc);

// "polyline", "ellipse", ... for assertion messages.
const char* ShapeName(Shape shape);

}  // namespace gdirecord
