// The FTG list panel's commands, as HandleScreenCommand hands them to
// follow-the-greens (scope/screen_hooks.h): "ftgpanel" (the menu's FTG row)
// and the panel's "fp..." buttons. Each answers whether the clicked screen is
// refreshed: a refusal (told in ftgNotice or as the flight's note) and a
// malformed command leave it as it is.
#pragma once

#include <cstdint>
#include <string>

#include "scope/command_call.h"

class ScopeScreen;

// The first row the panel shows while its list scrolls; the commands move
// it, the draw keeps it within the list. Host thread.
extern std::int32_t ftgPanelScroll;

// Carries out one panel command; an unknown word logs and does nothing.
// Host thread; the caller must not hold stateMutex.
AfterCommand HandleFtgListCommand(ScopeScreen& screen, const CommandCall& call);

// The panel's flight commands ("fpcs", "fpgo", "fpstop", "fpterm") name the
// flight as word 0x1F ICAO 0x1F callsign: split at the first two separators
// (the ICAO may be empty, the callsign is the rest). False without both.
bool SplitFlightCommand(const std::string& text, std::string& icao, std::string& callsign);
