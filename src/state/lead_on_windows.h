// The lead-on windows the controller sees at a stop bar, as tables the scope
// draws and the lead-on evaluation opens and closes: mini windows that expire,
// and the pick windows (at most five) in which the controller chooses a
// lead-on line. How they are drawn, dragged and clicked is the scope's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"

// An open lead-on mini window.
struct LeadOnMiniWindow {
  std::int64_t expiresAt = 0;  // steady nanoseconds; INT64_MAX never
  // Pinned: the window asks for a pick and lasts at least 15 s.
  bool shown = false;
  // Set with `shown` when the controller's click on the bar opened the
  // window; such a window outlives the bar's coming back on.
  bool asked = false;
};

// An open lead-on pick window.
struct LeadOnPickWindow {
  std::string airport;
  std::string barId;
  int x = 0;  // screen pixels
  int y = 0;
  RECT area{0, 0, 0, 0};
  // Opened for an ask of the automation: not closed by a click elsewhere;
  // closed when its mini window expires or its bar is lit again.
  int pinned = 0;
};

extern std::map<std::string, LeadOnMiniWindow> leadOnMiniWindows;  // key(ICAO, bar id); guarded
extern std::vector<LeadOnPickWindow> pickWindows;                  // host thread only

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
