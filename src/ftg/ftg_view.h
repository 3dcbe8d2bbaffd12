// Follow-the-greens on the radar screen: the route preview and route-building
// overlay, the FTG list panel and the FTG session panel (the aircraft menu),
// with the host-thread flags the screens and window procedures read.
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Host thread only.
extern bool ftgPreviewShown;      // a preview whose marks and picks are clickable is shown
extern bool ftgRouteBuildMode;    // the route is being built by clicking network nodes
extern bool ftgAircraftMenuOpen;  // the session panel of one flight is open
extern RECT ftgAircraftMenuRect;  // that panel as drawn last, for the popup closing

// Each draws into `dc`. Host thread; the caller must not hold stateMutex.
void DrawFtgRoutePreview(ScopeScreen& screen, HDC dc);
void DrawFtgListPanel(ScopeScreen& screen, HDC dc);
void DrawFtgSessionPanel(ScopeScreen& screen, HDC dc);

// Forgets a pending "click again to confirm" of the session panel; called
// when the panel closes. Host thread.
void ResetClickAgain();
