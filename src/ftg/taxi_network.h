// Routes on the taxi network (state/taxi_network.h): a route is a list of
// edge ids in travel order.
#pragma once

#include <cstdint>
#include <vector>

#include "state/records.h"
#include "state/taxi_network.h"

// The route's edges joined into one polyline, each edge turned to continue
// from the previous one (the first so that it ends at the second). Unknown
// ids and edges of fewer than two points are skipped; a point equal to the
// previous one is not repeated. Pure.
std::vector<LatLon> ChainRouteEdges(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds);
