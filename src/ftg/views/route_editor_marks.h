// The route editor's marks on the map while a taxi route is built or edited:
// clickable network nodes, the join routes on offer, the listed standard
// routes with numbered badges, the holding points at which the greens may
// end, and a hint line. They are drawn by the overlay's pass per airport
// (overlay_pass.h); the pieces below are what it works out, on plain
// records.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/wintypes.h"
#include "state/records.h"
#include "state/taxi_network.h"

// A network node as the controller reads it: the name of a stop bar whose
// middle lies within 45 m (its id when it has no name), else the names of
// the edges meeting there joined by "/" (a name already contained in the
// label is not added again), else the node's id. `bars` are the airport's;
// with the network in the host's frame a bar's adjusted points stand for its
// nodes.
std::string NodeLabel(const TaxiNetwork& network, const std::string& icao, const std::string& node,
                      const std::vector<StopBar>& bars);

// Where the first numbered badge of standard route `ordinal` lies along its
// line, in pixels: 120, 80 or 40 for 1, 2, 3, then repeating; one badge every
// 160 px after it.
double FirstBadgeOffset(int ordinal);

// The centre of a badge at (x, y) on a line of unit direction (dx, dy): moved
// sideways 11, 27, 43 or 59 px, the first that keeps 16 px clear of every
// badge in `placed` in x or y; false when all four collide.
bool PlaceBadge(double x, double y, double dx, double dy, const std::vector<POINT>& placed, POINT& centre);
