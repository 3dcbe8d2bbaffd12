// Drawing and hit-testing of the lead-on pick windows (pickWindows,
// lead_on_windows.h).
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Draws the open pick windows. Host thread; the caller must not hold
// stateMutex.
void DrawPickWindows(ScopeScreen& screen, HDC dc);

// True when the point (window client pixels) lies in an open pick window's
// rectangle as drawn last. Host thread.
bool IsPointInPickWindow(POINT point);
