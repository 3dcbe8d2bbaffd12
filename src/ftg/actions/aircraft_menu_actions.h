// The aircraft menu's commands ("fam" 0x1F action) that act on the menu's
// flight: the standard-route choices (why none, reopen for EDIT, choose a
// route, a join, a holding point, draw the join by hand), handoff and
// adoption, and the buttons that run an FTG action (ftg_actions.h). Risky
// buttons act only on a second click within 3 s (clickAgain,
// aircraft_menu.h); the first one arms them. The menu's own open, close and
// scroll commands are aircraft_menu_commands.h.
#pragma once

#include <string>

#include "platform/gdi/wintypes.h"
#include "scope/command_call.h"

class ScopeScreen;

// True when `action` needs a second click for the menu's flight as things
// stand. Host thread.
bool NeedsClickAgain(ScopeScreen& screen, const std::string& action);

// Carries out one "fam" action; false (nothing done) for an action that is
// not one of these. Host thread; the caller must not hold stateMutex.
bool HandleFtgMenuAction(ScopeScreen& screen, const std::string& action, RECT area, AfterCommand& after);
