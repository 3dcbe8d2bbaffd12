// Lead-on asks: bars for which the automation wants the controller to pick a
// lead-on line get a pick window at the next after-lists refresh.
#pragma once

class ScopeScreen;

// Drops asks whose bar is gone or not this scope's and opens pick windows
// for the others. Host thread; the caller must not hold stateMutex.
void ProcessLeadOnAsks(ScopeScreen& screen);
