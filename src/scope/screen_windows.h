// The host's windows as the plug-in subclasses them: RadarWindowProc on every
// window a screen draws in (fast repaint after the host's paint, popups closed
// by a press), TopWindowProc once on the host's top-level window (hand cursor
// while hovering the scope's objects, popups closed by a press, the menu
// scrolled by the wheel), and the tables of the procedures they replaced.
//
// Everything here runs on the host thread (refreshes and window procedures
// alike), so none of it is locked; hoverFlag alone is atomic, as the hover
// callback and the cursor message both touch it.
#pragma once

#include <atomic>
#include <unordered_map>

#include "platform/gdi/wintypes.h"

class ScopeScreen;

extern std::unordered_map<HWND, WNDPROC> prevWndProcs;          // radar window -> host's procedure
extern std::unordered_map<HWND, ScopeScreen*> screenByWindow;    // radar window -> last screen drawn in it
extern HWND topWindow;
extern WNDPROC topWindowPrevProc;
extern bool topWindowSubclassed;
extern HCURSOR arrowCursor;
extern HCURSOR handCursor;
extern std::atomic<bool> hoverFlag;  // the pointer is over one of the scope's objects

// The installed procedures. The platform calls them on the host thread, never
// with stateMutex held; the fast repaint takes it briefly. Nothing thrown
// leaves them.
LRESULT RadarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Phase 1: loads the cursors once, then, until it succeeds, installs
// TopWindowProc on the root of the active window. Host thread.
void SubclassTopWindow();

// Both phases: installs RadarWindowProc on the window `dc` draws on, unless
// it was installed there before, and makes `screen` the window's screen. A
// memory context (no window) changes nothing. Host thread.
void SubclassRadarWindow(ScopeScreen& screen, HDC dc);

// Removes every screenByWindow entry naming `screen` (its destruction).
// Host thread.
void ForgetScreenWindows(const ScopeScreen* screen);

// Gives every subclassed window that still exists its previous procedure back
// and forgets them all (plug-in shutdown). Host thread.
void RestoreWindowProcedures();
