// What follow-the-greens has on the radar screens, as far as the scope's own
// drawing, clicks and window procedures must know: ftg/ sets these, the scope
// reads them (a bar click is ignored during a preview, the radar image is
// cached for the fast repaint, a press outside closes the session panel, the
// menu tells whether the list panel is open).
// Host thread only.
#pragma once

#include "platform/gdi/wintypes.h"

extern bool ftgPreviewShown;      // a preview whose marks and picks are clickable is shown
extern bool ftgRouteBuildMode;    // the route is being built by clicking network nodes
extern bool ftgAircraftMenuOpen;  // the session panel of one flight is open
extern RECT ftgAircraftMenuRect;  // that panel as drawn last, for the popup closing
extern bool ftgPanelOpen;         // the FTG list panel is shown (the menu says "open")
