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

// The open pick window of the bar, or null. Host thread.
LeadOnPickWindow* FindPickWindow(const std::string& airport, const std::string& barId);

// Closes the bar's pick window, if open. Host thread.
void ClosePickWindow(const std::string& airport, const std::string& barId);

// Removes the mini windows whose time has come and closes their pinned pick
// windows; true when any expired (the screens then need a refresh). Takes
// stateMutex; the caller must not hold it.
bool ExpireLeadOnMiniWindows();
