// The command handler behind every clickable row and button the scope draws
// (screen-object type 7003): menu rows, panel buttons, pick-window items and
// the mini windows' marks, each named by its command text. A fixed command is
// its whole text ("barvis"); a prefixed one is a word, 0x1F and its fields
// ("bar" 0x1F ICAO 0x1F runway).
#pragma once

#include <string>

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Carries out the command named by `command`, clicked at `point` on an
// object covering `area`, and refreshes the clicked screen when the command
// says so. Nothing at all happens (no refresh either) for a row whose
// setting the service pinned, for a text that names no command, and for a
// prefixed command whose fields are missing, empty or more than it takes (a
// name never holds 0x1F, so it is never split anywhere else). Host thread;
// the caller must not hold stateMutex.
void HandleScreenCommand(ScopeScreen& screen, const std::string& command, RECT area, POINT point);
