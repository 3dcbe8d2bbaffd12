// What the scope draws over the radar picture besides bars and panels: the
// THL marks and the traffic status dots (the lead-on mini windows are in
// mini_windows.h).
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Each draws into `dc`. Host thread; the caller must not hold stateMutex.
void DrawThlLights(ScopeScreen& screen, HDC dc);
void DrawTrafficDots(ScopeScreen& screen, HDC dc);
