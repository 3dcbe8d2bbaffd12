// Small ellipses drawn through masks made once per shape. Internal.
//
// The screens draw the same few small circles again and again (traffic dots
// and their rings, node marks, badges), and stroking a flattened curve costs
// Cairo far more than the few dozen pixels it sets. A shape is fixed by its
// box's size and the pen and brush kinds; its corners are whole pixels, so
// every copy of it lies on the pixel grid the same way, and its coverage,
// rasterised once into a mask, is the coverage of every copy. A copy is
// painted through its mask with pixman straight into the target's pixels
// (Cairo's own mask call spends several times the compositing around it),
// and with Cairo where the target's pixels cannot be had that way.
#pragma once

#include "platform/gdi/registry.h"

namespace gdi_internal {

// The closed path of an ellipse around (cx, cy) with radii rx and ry, as
// four Bezier arcs (Cairo's own arcs cost more for the same small circles).
void AddEllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry);

// Draws Ellipse's shape through the cached masks of its kind; false, with
// nothing drawn, when it is too large for a mask, does not lie wholly inside
// the surface and the clip, or a mask could not be made. Caller holds the registry mutex; rx and ry are above 0.
bool StampEllipse(Registry& reg, DeviceContext& dc, const RECT& box, const PenData& pen,
                  const BrushData& brush);

}  // namespace gdi_internal
