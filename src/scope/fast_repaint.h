// The fast repaint: right after the host painted a radar window, the window
// procedure draws the scope's panels (and, during FTG route editing, the map
// overlays over the cached radar image) again, so they reappear in the same
// paint instead of at the next host refresh. It registers no screen object.
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// While an FTG preview is shown and the screen holds a valid cached image:
// restores the image into the window and draws the overlays over it (route
// preview, bars, dots, FTG panels, mini and pick windows, LVP panel).
// Otherwise nothing. Host thread; takes stateMutex briefly, so the caller
// must not hold it.
void RepaintOverlays(ScopeScreen& screen, HWND window);

// Draws the panels and windows (FTG panels, mini and pick windows, product
// button, menu and LVP panels) into the window, once the screen has fonts.
// Host thread; takes stateMutex briefly, so the caller must not hold it.
void RepaintPanels(ScopeScreen& screen, HWND window);
