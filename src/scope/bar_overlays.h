// What the stop-bar drawing lays beside the bars: the lit runway-entrance-
// light rows, and on the main radar the lead-on lines of the bars whose
// lead-on mini window is open. Both draw from the screen's copies and move
// with their bar's alignment. Host thread; no lock.
#pragma once

#include <map>
#include <string>

#include "platform/gdi/wintypes.h"
#include "scope/lead_on_geometry.h"
#include "scope/lead_on_windows.h"
#include "state/lvp.h"

class ScopeScreen;

// Every REL row of the screen's copy whose lights are on, as a 2 px line in
// the REL colour of the palette.
void DrawRelRows(ScopeScreen& screen, HDC dc, const AlignmentOffsets& offsets);

// The lead-on lines of every bar in `miniWindows` (a copy of
// leadOnMiniWindows), each in its level's colour with its number: bright
// from its progress on while lit, thin and dim where it is passed or runs
// behind another red bar, thin and dim all along while dark.
void DrawLeadOnIndicators(ScopeScreen& screen, HDC dc, const AlignmentOffsets& offsets,
                          const std::map<std::string, LeadOnMiniWindow>& miniWindows,
                          const LightStateSnapshot& snapshot);
