// Lead-on lines and REL rows against the bars they belong to: how far a bar
// was moved by its alignment (its rows and lines move with it), the cycle of
// level colours, where a lit line runs into another red bar, and whether a
// pick window marks a line as lit. Pure over their arguments.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi/wintypes.h"
#include "state/records.h"

// key(airport, bar id) -> AlignmentOffset of that bar, for the bars with
// display points; a later bar of the same key replaces an earlier one.
using AlignmentOffsets = std::unordered_map<std::string, LatLon>;
AlignmentOffsets CollectAlignmentOffsets(const std::vector<StopBar>& bars);

// The offset of (airport, id), or (0, 0).
LatLon OffsetOf(const AlignmentOffsets& offsets, const std::string& airport, const std::string& id);

// Level 1, 2, ... of a bar's lead-on lines cycles through eight colours;
// levels of 0 or less take the first.
COLORREF LevelColour(int level);

// How many of the line's leading lights come before it runs head-on into
// another bar of its airport that shows red (lit, or no-entry in the class
// of `lvpOn`), standing 0.5 to 30 m behind that bar and within 3 m of its
// ends sideways: the index of the first such light, else the number of
// lights. With `useAdjusted` the display points (or the line's bar's
// alignment) count, else the authored ones.
int BarGeometry(const LeadOnLine& line, const std::vector<StopBar>& bars, bool lvpOn, bool useAdjusted);

// Whether a pick window marks the line as lit: the line's own state when its
// bar is active and not no-entry; else, when no line of another active bar
// starts within 3 m of it, true; else that line's state. `holders` is
// barClaimOwners, `states` the service's lead-on states (both copies).
bool BarGeometryForMenu(const LeadOnLine& line, const std::vector<LeadOnLine>& lines,
                        const std::vector<StopBar>& bars, const std::unordered_map<std::string, std::string>& holders,
                        const std::unordered_map<std::string, bool>& states, bool lvpOn);
