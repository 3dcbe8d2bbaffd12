// The coordinate range Cairo draws correctly, apart from the strokes so the
// registry can clamp a clip without including the drawing that includes it.
// Internal to varnoke-gdi.
#pragma once

#include <algorithm>

namespace gdi_internal {

// Cairo keeps coordinates in 24.8 fixed point and draws garbage beyond about
// 8 million pixels, so anything farther than this is cut (lines, polygons)
// or clamped (boxes) before it reaches Cairo.
constexpr long kSafeCoordinate = 1L << 22;

// Clamps a coordinate into the range Cairo draws correctly, keeping it
// outside the surface when it was.
inline long ClampCoordinate(long value) { return std::clamp(value, -kSafeCoordinate, kSafeCoordinate); }

}  // namespace gdi_internal
