// The aircraft menu's own commands ("fam" 0x1F action) that open, close and
// scroll it and its three lists. Every click closes the menu first; an
// action that runs leaves it open again. The FTG actions behind the other
// buttons (requests, routes, handoffs) are not here.
#pragma once

#include "scope/command_call.h"

class ScopeScreen;

// Carries out one "fam" command; false (nothing done, the menu as it was)
// for an action that is not one of the menu's own. Host thread; the caller
// must not hold stateMutex.
bool HandleFtgMenuViewCommand(ScopeScreen& screen, const std::string& action, AfterCommand& after);
