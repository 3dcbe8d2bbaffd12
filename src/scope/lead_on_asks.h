// Lead-on asks on a radar screen: each refresh of a screen turns the asks
// the lead-on evaluation raised (state/lead_on_asks.h) into pick windows at
// their bars, when the bar lies on this screen and is the controller's.
#pragma once

#include "state/records.h"

class ScopeScreen;

// Walks the asks: an expired one leaves the list and is logged ("lead-on ask
// KROC/A1: expired unopened - <why>"), one whose bar left the map or is out
// of service leaves it silently, the others open their pick window on this
// screen. An ask that cannot open keeps why in its reason for the next
// screen or refresh; only five open windows renew it, up to a minute after it
// was first raised. Host thread; takes stateMutex briefly, so the caller must
// not hold it.
void ProcessLeadOnAsks(ScopeScreen& screen);

// Opens the bar's pick window 10 px right of and below the bar's first
// point on this screen, pinned (or moves its open one there), logs "lead-on
// <ICAO>/<bar>: cannot choose - opened the pick menu" and asks the screen to
// redraw. Refuses, with the reason in pickWindowFailure, while five other
// windows are open, when the bar has no point to stand at, or when that point
// lies outside this screen's radar area (its edges count as inside). Host
// thread; no lock.
bool OpenLeadOnPickWindow(ScopeScreen& screen, const StopBar& bar);
