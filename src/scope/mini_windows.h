// The lead-on mini windows: a small ground view beside a stop bar, turned
// with the radar screen, that shows the bar, its lead-on lines numbered from
// 1 (lit ones bright, thin where the aircraft has passed), the airport's
// other bars, runways and sector shapes and the traffic around it. A click on
// a line or on a numbered side button picks that line; the title drags the
// window and its "X" closes it (scope/lead_on_commands.h).
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Draws the first four open mini windows (leadOnMiniWindows, in key order)
// while "leadShow" is 2, registering their objects and the drawn lines
// (ScopeScreen::leadOnPolygons) unless the screen repaints overlays only, and
// records where each was drawn (miniWindowPlaces). A window whose bar is not
// on the map, or has fewer than two points, is not drawn and takes no place.
// Host thread; takes stateMutex briefly, so the caller must not hold it.
void DrawMiniWindows(ScopeScreen& screen, HDC dc);
