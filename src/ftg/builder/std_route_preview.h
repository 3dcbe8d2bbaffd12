// The preview of the standard route being built: its holding points and the
// route composed from its join and end (std_route_composition.h), on the
// route builder's state (route_builder_state.h) and the screen's copies of
// the network and standard routes. Every change of the join or the end
// recomposes it.
#pragma once

#include "ftg/builder/route_builder_state.h"
#include "ftg/network/std_route_composition.h"

class ScopeScreen;

inline constexpr const char* kNetworkChangedNotice = "FTG: the taxi network changed - pick the standard route again";

// ---------------------------------------------------------------- operations
// Host thread; the caller does not hold stateMutex.

// ChooseHolds on the route being built.
void RefreshHoldChoices(ScopeScreen& screen);

// Recomposes the preview of the route being built from its join and end.
// Runway data changed since the route was selected empties the preview with
// the flight's note; a republished network drops the route, its candidates
// and its preview with a chat notice.
void ComposeStdRoutePreview(ScopeScreen& screen);
