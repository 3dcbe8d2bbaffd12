// Moving, expiring and closing the lead-on windows a stop-bar click, a pick
// or the lead-on evaluation opens (their tables: state/lead_on_windows.h).
#pragma once

#include <map>
#include <string>

#include "platform/gdi/wintypes.h"
#include "state/lead_on_windows.h"

// Where a mini window was drawn last: its top-left corner, and its home, the
// corner it takes when nobody dragged it (beside its bar). The corner differs
// from home plus the dragged offset only where the window was pushed back
// inside the radar area.
struct MiniWindowPlace {
  POINT corner{0, 0};
  POINT home{0, 0};
};

// Guarded. Where each mini window was drawn last, and how far the controller
// dragged it from its home; both by the mini window's key, key(ICAO, bar id).
extern std::map<std::string, MiniWindowPlace> miniWindowPlaces;
extern std::map<std::string, POINT> miniWindowOffsets;

// One step of dragging a mini window by its title to (`left`, `top`): the
// window's corner follows the title, so its offset becomes the title's place
// less the window's home. A window pushed against the radar area's edge
// therefore moves with the first step back, and steps that come before the
// window is drawn again still add up. A window not drawn yet stays put.
// Takes stateMutex; the caller must not hold it.
void DragMiniWindow(const std::string& key, int left, int top);

// Removes the mini windows whose time has come and closes their pinned pick
// windows. Nothing else ends a window here: one whose bar left the map is
// not drawn (a pick window shows it as unclaimed) until its bar is back.
// True when any closed (the screens then need a refresh). Takes stateMutex;
// the caller must not hold it. Host thread.
bool ExpireLeadOnMiniWindows();
