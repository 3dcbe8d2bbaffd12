// Moving and expiring the lead-on windows a stop-bar click or the lead-on
// evaluation opens (their tables: state/lead_on_windows.h).
#pragma once

#include <map>
#include <string>

#include "platform/gdi/wintypes.h"
#include "state/lead_on_windows.h"

// Guarded. Where each mini window was drawn last (its top-left corner), and
// how far the controller dragged it from its own place; both by the mini
// window's key, key(ICAO, bar id).
extern std::map<std::string, POINT> miniWindowPlaces;
extern std::map<std::string, POINT> miniWindowOffsets;

// One step of dragging a mini window by its title: the window follows the
// pointer, its offset being the offset it had when the drag began plus the
// title's whole move since then (`left`, `top` are where the title is now).
// A window not drawn yet stays put. `released` ends the drag. Takes
// stateMutex; the caller must not hold it.
void DragMiniWindow(const std::string& key, int left, int top, bool released);

// Removes the mini windows whose time has come and closes their pinned pick
// windows; true when any expired (the screens then need a refresh). Takes
// stateMutex; the caller must not hold it.
bool ExpireLeadOnMiniWindows();
