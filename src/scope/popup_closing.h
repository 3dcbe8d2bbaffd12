// A press outside the scope's popups (menu panel, FTG session panel, LVP
// panel, unpinned pick windows) closes them, as any popup on the platform.
#pragma once

#include "platform/gdi/wintypes.h"

// True while the menu, the FTG session panel, the LVP panel or a pick window
// is open. Host thread.
bool AnyPopupOpen();

// Closes every popup whose rectangle does not contain the point (window
// client pixels): the menu unless the point is on it or the product button,
// the session panel unless on it or in a pick window, the LVP panel, and
// each unpinned pick window. Host thread.
void ClosePopupsOutside(POINT point);
