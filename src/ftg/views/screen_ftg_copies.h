// Each radar screen draws and hit-tests follow-the-greens on its own copies
// of the taxi networks and standard routes (ScopeScreen::taxiNetworkCopy and
// stdRouteSetCopy), so a worker that replaces a network mid-pass is seen from
// the next pass on, never half way through one.
#pragma once

#include <string>
#include <unordered_map>

#include "state/ftg_state.h"

class ScopeScreen;

// Brings the screen's copies in line with taxiNetworks and ftgStdRouteSets:
// airports no longer published are dropped, and a copy is replaced only when
// what identifies it moved (a network's pubRev, available flag, edge count,
// geom and geomRev; a route set's pubRev and read time), so an unchanged
// network costs a comparison, not a copy. Caller holds stateMutex.
void RefreshScreenFtgCopies(ScopeScreen& screen);

// Brings a view's copy of ftgStateByAirport in line with it: airports it no
// longer holds go, and an airport's state is copied only when it differs,
// so thousands of unchanged sessions cost a comparison, not a copy. Caller
// holds stateMutex.
void SyncFtgStateCopy(std::unordered_map<std::string, FtgServerState>& copy);
