// Follow-the-greens on the radar screen, as the screens reach it through the
// hooks host/ installs (scope/screen_hooks.h): the map overlay with the route
// editor's marks, the FTG list panel, the aircraft menu (session panel), the
// commands of both panels, and what the traffic dots need of FTG's own
// tables. The host-thread flags the screens and window procedures read are
// the scope's (scope/ftg_overlay.h).
#pragma once

#include <string>
#include <unordered_map>

#include "platform/gdi/wintypes.h"
#include "scope/command_call.h"
#include "scope/ftg_overlay.h"
#include "scope/screen_hooks.h"

class ScopeScreen;

// Each draws into `dc`; in an overlay-only pass (a fast repaint) it draws the
// same and registers nothing. Host thread; the caller must not hold
// stateMutex.
void DrawFtgRoutePreview(ScopeScreen& screen, HDC dc);
void DrawFtgListPanel(ScopeScreen& screen, HDC dc);
void DrawFtgSessionPanel(ScopeScreen& screen, HDC dc);

// Forgets a pending "click again to confirm" of the session panel; called
// when a press outside closes the panel. What a tag function armed stays:
// every tag press begins with such a press. Host thread.
void ResetClickAgain();

// The FTG list panel's commands ("ftgpanel", "fp...") and the aircraft
// menu's ("fam" 0x1F action). Host thread; the caller must not hold
// stateMutex.
AfterCommand HandleFtgCommand(ScopeScreen& screen, const CommandCall& call);

// ICAO -> callsign -> the "ftg draw" line last logged for that flight's
// route, whichever screen drew it: a flight's line reaches the log once each
// time it changes, however many screens draw the route. A flight whose route
// the state no longer lists is forgotten. Host thread only.
extern std::unordered_map<std::string, std::unordered_map<std::string, std::string>> ftgDrawLinesLogged;

// The drafts and preview flight the traffic dots show.
// Host thread.
FtgDotFlights CollectFtgDotFlights();
