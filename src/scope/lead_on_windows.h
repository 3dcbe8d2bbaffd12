// The lead-on windows a stop-bar click opens: mini windows that expire, and
// the pick windows (at most five) in which the controller chooses a lead-on
// line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"

// An open lead-on mini window.
struct LeadOnMiniWindow {
  std::int64_t expiresAt = 0;  // steady nanoseconds; INT64_MAX never
  bool shown = false;
  bool asked = false;
};

// An open lead-on pick window.
struct LeadOnPickWindow {
  std::string airport;
  std::string barId;
  int x = 0;  // screen pixels
  int y = 0;
  RECT area{0, 0, 0, 0};
  int pinned = 0;  // not closed by a click elsewhere; closed when its mini window expires
};

extern std::map<std::string, LeadOnMiniWindow> leadOnMiniWindows;  // key(ICAO, bar id); guarded
extern std::vector<LeadOnPickWindow> pickWindows;                  // host thread only
// Guarded. Where each mini window was drawn last (its top-left corner), and
// how far the controller dragged it from its own place; both by the mini
// window's key, key(ICAO, bar id).
extern std::map<std::string, POINT> miniWindowPlaces;
extern std::map<std::string, POINT> miniWindowOffsets;

inline constexpr int kMaxPickWindows = 5;

// Opens the bar's pick window at (x, y), or moves its open one there (with
// the new pinned flag). A new window is moved down and right by 16 px while
// another lies within 12 px, at most six times. False when five windows are
// open already. Host thread.
bool PlacePickWindow(const std::string& airport, const std::string& barId, int x, int y, int pinned);

// The open pick window of the bar, or null. Host thread.
LeadOnPickWindow* FindPickWindow(const std::string& airport, const std::string& barId);

// Closes the bar's pick window, if open. Host thread.
void ClosePickWindow(const std::string& airport, const std::string& barId);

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
