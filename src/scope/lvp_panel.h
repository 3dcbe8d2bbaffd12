// The LOW VISIBILITY panel: one LVP switch per airport where this controller
// holds a stop-bar claim, opened by the menu's LVP row when the claims span
// several airports, movable by its title.
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Panel state. Host thread only.
extern bool lvpPanelOpen;
extern RECT lvpPanelRect;   // the panel as drawn last, for the popup closing
extern POINT lvpPanelPos;   // where its title was dragged; (-1, -1) under the button; not saved

// Draws the panel while it is open (closing it when no airport is left to
// list); with `registerObjects` (and overlayOnly clear) registers its title
// ("lvpdrag", 7011), its close mark ("lvpclose") and one "lvpap" 0x1F ICAO
// row per airport. Host thread; takes stateMutex for its snapshot, so the
// caller must not hold it.
void DrawLvpPanel(ScopeScreen& screen, HDC dc, bool registerObjects);
