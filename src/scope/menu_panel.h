// The menu panel that hangs below the product button (above it when there is
// no room): the top rows, five collapsible settings sections, the sign-in row
// and the claims list, each clickable row a command object (type 7003) whose
// id the command handler carries out. The rows are rebuilt at every draw
// (menu_rows.h, claims_list.h).
#pragma once

#include <set>
#include <string>
#include <unordered_map>

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Menu state. Host thread only.
extern bool menuOpen;         // toggled by a click on the product button
extern RECT menuRect;         // the panel as drawn last, for the popup closing
extern int menuScroll;        // first shown row of the scrolling part, never below 0
extern std::set<std::string> openMenuSections;  // "bar", "ihp", "thl", "rel", "lead"; all closed at start

// Draws the panel when menuOpen; `claims` is the caller's copy of barClaims.
// With `registerObjects` (and overlayOnly clear) registers its rows. Host
// thread; takes stateMutex for its snapshot, so the caller must not hold it.
void DrawMenuPanel(ScopeScreen& screen, HDC dc,
                   const std::unordered_map<std::string, bool>& claims, bool registerObjects);
