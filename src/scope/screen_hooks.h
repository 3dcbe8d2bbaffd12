// What the floors above the scope add to every radar screen: the layers
// follow-the-greens draws (route preview under the bars, list and session
// panels over the lists), the call that tells it the popup closing shut its
// session panel, the commands of its panels, and what the traffic dots need
// of its host-thread tables. host/ installs them when it makes a screen; a
// hook not set does nothing. Host thread only.
#pragma once

#include <string>
#include <unordered_set>

#include "platform/gdi/wintypes.h"
#include "scope/command_call.h"

class ScopeScreen;

using ScreenDrawer = void (*)(ScopeScreen& screen, HDC dc);
using ScreenCommandHandler = AfterCommand (*)(ScopeScreen& screen, const CommandCall& call);

// The follow-the-greens flights a traffic dot marks, from tables only the
// FTG code keeps.
struct FtgDotFlights {
  std::unordered_set<std::string> drafts;   // callsigns with a route drawn on this scope, not yet delivered
  std::string previewCallsign;              // the flight of the route preview, if one is shown
};

struct ScreenHooks {
  ScreenDrawer drawRoutePreview = nullptr;
  ScreenDrawer drawListPanel = nullptr;
  ScreenDrawer drawSessionPanel = nullptr;
  void (*sessionPanelClosed)() = nullptr;
  // The FTG list panel's commands and the aircraft menu's ("fam" ...).
  ScreenCommandHandler ftgCommand = nullptr;
  FtgDotFlights (*ftgDotFlights)() = nullptr;
};

extern ScreenHooks screenHooks;

// Calls `drawer` when it is set. The caller must not hold stateMutex.
inline void DrawHookedLayer(ScreenDrawer drawer, ScopeScreen& screen, HDC dc) {
  if (drawer) drawer(screen, dc);
}
