// The menu panel that hangs below the product button: settings rows,
// sections and the claims list, each row a command object.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Menu state. Host thread only.
extern bool menuOpen;         // toggled by a click on the product button
extern RECT menuRect;         // the panel as drawn last, for the popup closing
extern int menuScroll;        // first shown row of the scrolling part, never below 0

// Draws the panel when menuOpen; `claims` is the caller's copy of barClaims.
// With `registerObjects` (and overlayOnly clear) registers its rows. Host
// thread; the caller must not hold stateMutex.
void DrawMenuPanel(ScopeScreen& screen, HDC dc,
                   const std::unordered_map<std::string, bool>& claims, bool registerObjects);
