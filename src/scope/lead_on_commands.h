// The commands of the lead-on pick windows, the mini windows and the IHP
// rows: the controller picks lead-on lines for a dropped (or about to be
// dropped) stop bar, switches a bar's IHP, closes windows. A pick is a mask
// of lines per bar (leadOnPicks) that the lead-on evaluation lights; it also
// drops a lit bar and opens the bar's mini window.
//
// Each command handler runs on the host thread and takes stateMutex itself,
// so its caller must not hold it. A click on a window that closed in the
// meantime, on a bar that left the map or is no longer this controller's, or
// while the controller may not switch lights, changes nothing. One on a bar
// of an airport whose light status is not read yet changes nothing either,
// and the controller is told (generalNotice).
#pragma once

#include <string>

#include "scope/command_call.h"
#include "state/records.h"

class ScopeScreen;

// "lom" 0x1F ICAO 0x1F bar 0x1F item: a pick window's row. "close" closes
// the window, "why" only redraws; "ihp:on", "ihp:off", "ihp:auto" force or
// free the bar's IHP with its linked IHPs; "all" picks every line, "off"
// none, "pick:<n>" adds or removes line n. A no-entry bar's lines are locked
// (a chat notice says so).
AfterCommand RunPickWindowItem(ScopeScreen& screen, const CommandCall& call);

// "lmc" 0x1F ICAO 0x1F bar: closes the bar's mini window.
AfterCommand CloseMiniWindow(ScopeScreen& screen, const CommandCall& call);

// "lmp" 0x1F ICAO 0x1F bar 0x1F n: picks the line the mini window drew
// nearest to the click (line n when it drew none of the bar's lines).
AfterCommand PickLineNearClick(ScopeScreen& screen, const CommandCall& call);

// "lmb" 0x1F ICAO 0x1F bar 0x1F n: picks line n.
AfterCommand PickLineOfButton(ScopeScreen& screen, const CommandCall& call);

// "leadclose": closes every mini window and forgets where they were dragged.
AfterCommand CloseAllMiniWindows(ScopeScreen& screen, const CommandCall& call);

// "ihpauto": every IHP this controller forced on or off back to automatic;
// IHPs of an airport whose light status is not read yet are left alone, and
// the controller is told.
AfterCommand SetAllIhpAutomatic(ScopeScreen& screen, const CommandCall& call);

// Makes line `n` (0-based) the only picked line of the bar, drops the bar
// when it is lit and opens its mini window, whatever "leadShow" says; logs
// "lead-on <ICAO>/<bar> -> line <n + 1> (picked, bar cleared)". Nothing
// happens for a bar that is not on the map, not this controller's, a
// no-entry bar, while the controller may not switch lights, for a line the
// bar does not have, or while the airport's light status is not read yet
// (told). Takes stateMutex; the caller must not hold it.
void PickLeadOnLine(const std::string& icao, const std::string& barId, int n);

// A lit bar whose lead-on line was picked is dropped: its command is queued
// (without its linked bars) with a stamp of its own (changeCounter, moved
// once), it is no longer a bar switched by hand, and it
// is lit again automatically when "autoMode" says so. A dark bar is left
// alone. Caller holds stateMutex.
void ClearBarForPick(StopBar& bar, const std::string& key);

// Opens or re-times the bar's mini window, unpinned, for "leadMiniSec"
// seconds (until the bar is lit again when that is 0 or less); nothing while
// "leadShow" is 0. Caller holds stateMutex.
void OpenMiniWindow(const std::string& key);
