// The LOW VISIBILITY panel: one LVP switch per airport where this controller
// holds a runway, movable by its title.
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Panel state. Host thread only.
extern bool lvpPanelOpen;
extern RECT lvpPanelRect;   // the panel as drawn last, for the popup closing
extern POINT lvpPanelPos;   // screen pixels; (-1, -1) the default place; not saved

// Draws the panel while it is open; with `registerObjects` (and overlayOnly
// clear) registers its buttons and title. Host thread; the caller must not
// hold stateMutex.
void DrawLvpPanel(ScopeScreen& screen, HDC dc, bool registerObjects);
