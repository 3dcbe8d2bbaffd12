// Follow-the-greens on the radar screen: the route preview and route-building
// overlay, the FTG list panel and the FTG session panel (the aircraft menu).
// The host-thread flags the screens and window procedures read are the
// scope's (scope/ftg_overlay.h); the screens call these drawers through the
// hooks host/ installs (scope/screen_hooks.h).
#pragma once

#include "platform/gdi/wintypes.h"
#include "scope/ftg_overlay.h"

class ScopeScreen;

// Each draws into `dc`. Host thread; the caller must not hold stateMutex.
void DrawFtgRoutePreview(ScopeScreen& screen, HDC dc);
void DrawFtgListPanel(ScopeScreen& screen, HDC dc);
void DrawFtgSessionPanel(ScopeScreen& screen, HDC dc);

// Forgets a pending "click again to confirm" of the session panel; called
// when the panel closes. Host thread.
void ResetClickAgain();
