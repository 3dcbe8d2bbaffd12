// Each radar screen draws and hit-tests follow-the-greens on its own copies
// of the taxi networks, standard routes and FTG states
// (ScopeScreen::taxiNetworkCopy, stdRouteSetCopy and ftgStateCopy), so a
// worker that replaces one mid-pass is seen from the next pass on, never
// half way through one.
#pragma once

class ScopeScreen;

// Brings the screen's copies in line with taxiNetworks, ftgStdRouteSets and
// ftgStateByAirport: airports no longer published are dropped, and a copy
// is replaced only when what identifies it moved (a network's pubRev,
// available flag, edge count, geom and geomRev; a route set's pubRev and
// read time), so an unchanged network costs a comparison, not a copy. The
// FTG states are compared only once changeCounter moved, and an airport's
// state is copied only when it differs: thousands of unchanged sessions
// cost nothing while nothing changed, and a comparison, not a copy, when
// something else did. Caller holds stateMutex.
void RefreshScreenFtgCopies(ScopeScreen& screen);
