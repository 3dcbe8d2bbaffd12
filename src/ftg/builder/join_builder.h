// The way in to a standard route being built: up to four suggested join
// routes from where the aircraft stands to the route's join node, or one
// drawn by hand through vias the controller clicks, drags and removes; and
// the node clicks that choose the join node on the route and the hold at
// which the greens end. Every change recomposes the preview
// (std_route_builder.h). Host thread; the caller does not hold stateMutex.
#pragma once

#include <string>

#include "platform/gdi/wintypes.h"
#include "state/taxi_network.h"

class ScopeScreen;

inline constexpr const char* kAlreadyAtRoute = "already at the route";
// The label of a way in drawn by hand that leads nowhere (the aircraft's
// nearest node is the join node itself, or no leg was found).
inline constexpr const char* kNoWayInDrawn = "by hand: no way in";

// Recomputes joinCandidates for the route being built: the suggestions when
// they are switched on, else (or when none is found) "already at the route"
// for an aircraft within 80 m of the join node, picked at once. With
// suggestions off and nothing found the join is to be drawn by hand.
void SuggestJoinRoutes(ScopeScreen& screen, const TaxiNetwork& network);

// Replaces joinCandidates by the one route from the aircraft through the
// vias to the join node ("by hand: " + its taxiways, kNoWayInDrawn when
// there are none), picked. Unless the join is pinned, it follows the last
// via.
void BuildManualJoinRoute(ScopeScreen& screen, const TaxiNetwork& network);

// Moves the join of the route being built to `node` when the route's path
// passes it (its first visit), the holds offered from there on; false, and
// nothing changed, when it does not.
bool MoveJoinTo(ScopeScreen& screen, const std::string& node);

// A left click on a network node while a standard route is built for the
// airport: Ctrl on a via removes it; a hold node chooses that hold; a node
// of the route moves the join there (with no way in at hand, drawn by hand
// or suggested, the way in is drawn by hand to it); any other node is a via
// (a plain click adds it and enters drawing by hand, a Ctrl click removes
// it).
void ClickFtgNetworkNode(ScopeScreen& screen, const std::string& icao, const std::string& node, bool ctrl);

// One step of dragging a via (or a node-by-node point) whose object now
// covers `area`: it moves to the visible node within 14 px of the middle of
// the area, never onto another via, and the route is rebuilt.
void DragFtgRoutePoint(ScopeScreen& screen, const std::string& icao, RECT area, bool released);
