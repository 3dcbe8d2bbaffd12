// The lead-on pick windows (pickWindows, state/lead_on_windows.h) on a radar
// screen: a small window beside a stop bar that lists the bar's lead-on
// lines, "All lead-ons ON" and "OFF", and the IHP switches, each row a
// command ("lom" 0x1F airport 0x1F bar 0x1F item) for
// scope/lead_on_commands.h. The title drags the window, its "X" closes it.
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Draws the open pick windows in order, each clamped into the radar area,
// and stores where each was drawn. A window whose bar is no longer on the
// map (or whose airport or bar text is empty) is closed instead. Registers
// the windows' objects unless the screen repaints overlays only. Host
// thread; takes stateMutex briefly, so the caller must not hold it.
void DrawPickWindows(ScopeScreen& screen, HDC dc);

// True when the point (window client pixels) lies in an open pick window's
// rectangle as drawn last. Host thread.
bool IsPointInPickWindow(POINT point);
