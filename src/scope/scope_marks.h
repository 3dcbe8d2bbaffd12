// What the scope draws over the radar picture besides bars and panels: the
// THL marks and the traffic status dots (the lead-on mini windows are in
// mini_windows.h).
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Each draws into `dc`. Host thread; the caller must not hold stateMutex.
void DrawThlLights(ScopeScreen& screen, HDC dc);
void DrawTrafficDots(ScopeScreen& screen, HDC dc);

// Where the label of a red THL goes: the top left corner of its box of
// `size`, beside the departure at `departure`. The host draws an aircraft's
// tag above it and to its right, which would cover the label, so the label
// takes the first of left-above, left-below and right-below of the
// departure whose box lies inside `area`, clear of the lit row (the segment
// from `rowStart` to `rowEnd`, `rowHalfWidth` pixels either side) and of the
// hazard's ring (`hazard`, when known); else the first inside `area`; else
// left-above. Pure.
POINT PlaceThlLabel(POINT departure, SIZE size, POINT rowStart, POINT rowEnd, int rowHalfWidth, const POINT* hazard,
                    RECT area);
