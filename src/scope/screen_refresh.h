// The two drawing phases of a radar screen, which CVrnScreen hands on from
// the host's refresh. Each takes its snapshot of the shared state under one
// short hold of stateMutex and draws from copies, so drawing never holds the
// lock. Host thread; the caller must not hold stateMutex.
#pragma once

#include "platform/gdi/wintypes.h"

class ScopeScreen;

// Phase 1 (before the host's tags): subclasses the windows, draws the route
// preview, bars, THL lights and panels, and keeps the cached radar image.
void RefreshBeforeTags(ScopeScreen& screen, HDC dc);

// Phase 3 (after the host's lists): the dots, FTG panels, lead-on asks, mini
// and pick windows, then the panels again on top.
void RefreshAfterLists(ScopeScreen& screen, HDC dc);
