// The menu's settings rows as commands: a click flips or cycles the row's
// setting and saves the settings; a number row opens the host's edit box over
// the row (the typed value comes back to config/edited_settings.h); the
// navigation rows scroll the claims list and open or close a section. Each
// answers that the clicked screen be refreshed. Host thread; the caller does
// not hold stateMutex.
#pragma once

#include <cstdint>

#include "scope/command_call.h"

class ScopeScreen;

// "auto", "vrntags", "barvis", "barsize", "nehide", "unclhide",
// "ihpunclhide", "ihphide", "ihpdisp", "ihpdot", "aprondim", "lvphide",
// "thlsound", "relshow", "leadshow", "leadauto", "leadoff".
AfterCommand ChangeMenuSetting(ScopeScreen& screen, const CommandCall& call);

// "thlhz", "leadminisec", "relcantic", "relairborne", "reldepspd",
// "relarrwin": the edit box with the current value.
AfterCommand OpenNumberEditBox(ScopeScreen& screen, const CommandCall& call);

// "scrollup" (5 rows up, not above the first) and "scrolldown" (5 down; the
// drawing keeps it in range).
AfterCommand ScrollMenu(ScopeScreen& screen, const CommandCall& call);

// "sect" 0x1F name: opens the section when closed, else closes it.
AfterCommand ToggleMenuSection(ScopeScreen& screen, const CommandCall& call);

// The cycles, for any stored value (one read from an edited file may lie
// outside the cycle; it is brought into it). Pure.
std::int32_t NextOfCycle(std::int32_t value, std::int32_t length);  // (value + 1) mod length, in 0..length-1
std::int32_t NextSizeStep(std::int32_t value);                       // 1, 2, 3, 4, 5, 1, ...: value mod 5 + 1
