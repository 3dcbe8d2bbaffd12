// A click on a stop bar of the radar screen (screen-object type 7001): the
// right button opens the bar's pick window, the left button (or Shift with
// either) switches the bar with its linked partners through the light
// commands, or asks the controller to pick a lead-on line first.
#pragma once

#include <string>

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Handles a click of `button` (1 left, 3 right; others are ignored) on the
// bar `id` (ICAO 0x1F bar id) drawn over `area`, with Shift held or not.
// Refusals are silent except for an out-of-service bar and a bar of an
// airport whose light status is not read yet, which leave their text in
// generalNotice. Host thread; the caller must not hold stateMutex.
void ClickStopBar(ScopeScreen& screen, const std::string& id, RECT area, int button, bool shift);
