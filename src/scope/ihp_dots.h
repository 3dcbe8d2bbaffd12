// The three IHP dots beside a bar that has intermediate-holding-position
// lights, when the IHP state is not shown by the bar's own colour: amber
// while the IHP lights are on, dark brown with a lighter rim while off.
#pragma once

#include <vector>

#include "platform/gdi/wintypes.h"
#include "state/records.h"

class ScopeScreen;
struct BarLook;

// Draws the dots of the bar with effective points `points` (latitude and
// longitude) beside its shape of style setting `style`, clear of it; on both
// sides of a bidirectional bar. Nothing when the bar has no length. Host
// thread.
void DrawIhpDots(ScopeScreen& screen, HDC dc, const std::vector<LatLon>& points, const BarLook& bar,
                 int style);

// How far the bar's own shape reaches from its line in style setting
// `style`, in pixels.
int BarShapeHalfWidth(const BarLook& bar, int style);
