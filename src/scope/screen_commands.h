// The command handler behind every clickable row and button the scope draws
// (screen-object type 7003): menu rows, panel buttons, pick-window items and
// the mini windows' marks, each named by its command text.
#pragma once

#include <string>

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Carries out the command named by `command`, clicked at `point` on an
// object covering `area`. A command it does not know changes nothing.
// Host thread; the caller must not hold stateMutex.
void HandleScreenCommand(ScopeScreen& screen, const std::string& command, RECT area, POINT point);
