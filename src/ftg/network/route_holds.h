// Where a standard route meets a flight: the holding points along its path at
// which the greens may end, and the node at which an aircraft joins the path.
// A holding point is a hold node of the network with a stop bar next to it;
// for a departure route only holds protecting the route's own runways count,
// for an arrival route only holds protecting other runways. Pure: the caller
// passes copies of the network and the bars.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftg/network/network_snapping.h"
#include "ftg/network/shortest_paths.h"
#include "ftg/network/taxi_graph.h"
#include "state/records.h"
#include "state/standard_routes.h"
#include "state/taxi_network.h"

// One holding point found along a path.
struct FtgHoldCandidate {
  std::string holdNode;
  std::string barId;     // the nearest stop bar
  std::string barLabel;  // its name, or its id when it has none
  std::vector<std::string> barRunways;  // normalised designators, each once, in order of first appearance
  std::vector<std::int32_t> edgeIds;    // from the path to the hold node, in travel order
  std::string joinNode;  // the path node the branch leaves from
  double along = 0.0;    // metres along the path of joinNode
  double distance = 0.0;  // search metres from the path to the hold node, at most 500
  friend bool operator==(const FtgHoldCandidate&, const FtgHoldCandidate&) = default;
};

// The bar's runway designators: each "runways" entry split at "/" and
// normalised, empty ones dropped, each kept once in order of first appearance.
std::vector<std::string> BarRunwayDesignators(const StopBar& bar);

// The holding points within 500 search metres of the path (runway links
// allowed), each with a stop bar of `icao` strictly nearer than 45 m, whose
// branch from the path keeps off runway edges and passes the route's runway
// filter; sorted along the path, then by distance, then by hold node id.
// Of the route only "dir" and "rwys" are read. `graph`: the network's graph
// for these runways, or null to have one built.
std::vector<FtgHoldCandidate> FindRouteHolds(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                             const std::vector<StopBar>& bars, const std::string& icao,
                                             const FtgStandardRoute& route, const TaxiPath& path,
                                             const TaxiGraph* graph = nullptr);

// Where a flight joins a path: the index in path.nodes of the join node and
// the index of the first route node at or beyond it (into path.legEnds).
struct FtgJoinNode {
  std::int32_t nodeIndex = 0;
  std::int32_t routeNodeIndex = 0;
  friend bool operator==(const FtgJoinNode&, const FtgJoinNode&) = default;
};

// The join of a path through `routeNodeCount` route nodes. An aircraft at
// `position` within 60 m of the path joins at the first path node at most
// 25 m behind it; otherwise the path node nearest by a runway-free search
// from `sources` (when given and not empty) or from the ends of the edge
// under the position and its snapped node. {0, 0} when no join is found,
// which callers cannot tell from a join at the first node. `graph` and
// `index` as for the searches and snaps.
FtgJoinNode FindJoinNode(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways, const TaxiPath& path,
                         std::int32_t routeNodeCount, const LatLon* position,
                         const std::vector<SearchSource>* sources, const TaxiGraph* graph = nullptr,
                         const TaxiNetworkIndex* index = nullptr);

// The index of the first route node whose leg end lies at least at `along`
// - 1 m, or routeNodeCount - 1 when none does.
std::int32_t RouteNodeAtOrBeyond(const TaxiPath& path, std::int32_t routeNodeCount, double along);
