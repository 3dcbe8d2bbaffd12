// What the floors above the scope add to every radar screen: the layers
// follow-the-greens draws (route preview under the bars, list and session
// panels over the lists) and the call that tells it the popup closing shut its
// session panel. host/ installs them when it makes a screen; a hook not set
// does nothing. Host thread only.
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

using ScreenDrawer = void (*)(ScopeScreen& screen, HDC dc);

struct ScreenHooks {
  ScreenDrawer drawRoutePreview = nullptr;
  ScreenDrawer drawListPanel = nullptr;
  ScreenDrawer drawSessionPanel = nullptr;
  void (*sessionPanelClosed)() = nullptr;
};

extern ScreenHooks screenHooks;

// Calls `drawer` when it is set. The caller must not hold stateMutex.
inline void DrawHookedLayer(ScreenDrawer drawer, ScopeScreen& screen, HDC dc) {
  if (drawer) drawer(screen, dc);
}
