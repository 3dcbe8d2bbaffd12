// Whether a stop bar is drawn: the display settings that declutter the
// scope. A bar that is not drawn cannot be clicked either. Pure over its
// arguments and the settings' atomics; callers pass copies or hold stateMutex
// for shared tables.
#pragma once

#include <string>
#include <unordered_map>

#include "state/records.h"

// True when some runway of the bar (key(airport, runway)) has a holder in
// `holders` (barClaimOwners or a copy).
bool IsBarRunwayHeld(const StopBar& bar, const std::unordered_map<std::string, std::string>& holders);

// True when the bar must not be drawn under hideUnclaimedBars,
// hideUnclaimedIhp, hideNoentry, hideIhp and cat23OnlyInLvp. `lvpOn` is the
// LVP state of the bar's airport; `holders` is barClaimOwners or a copy.
bool IsBarHidden(const StopBar& bar, bool lvpOn, const std::unordered_map<std::string, std::string>& holders);
