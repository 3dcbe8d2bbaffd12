/*
 * Defines the shared follow-the-greens state, starting with everything closed.
 */
#include "scope/ftg_overlay.h"

bool ftgPreviewShown = false;
bool ftgRouteBuildMode = false;
bool ftgAircraftMenuOpen = false;
RECT ftgAircraftMenuRect{0, 0, 0, 0};
bool ftgPanelOpen = false;
