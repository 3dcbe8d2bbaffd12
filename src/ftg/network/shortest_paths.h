// Shortest paths over the taxi graph (taxi_graph.h): a search from many
// sources that reaches the whole component, a search from one node to
// another that stops there, the runway-aware path every route builder uses,
// and the path through the nodes of a published standard route.
//
// Both searches take the cheapest open node first and, among nodes of equal
// cost, the one whose id is smaller in byte order; costs are compared with a
// slack of 1e-9, so an improvement smaller than that never replaces a path
// found earlier. The answer is therefore the same on every machine. Each
// node is expanded at most once, so a search costs at most the graph's size
// (links with a cost of 1 m or more, never free). Pure in effect: the
// searches keep their working memory (open list, per-node marks) from one
// search to the next, which a search borrows whole and leaves so that the
// next answers as if it were the first; searches on several threads at once
// each borrow their own.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ftg/network/taxi_graph.h"
#include "state/records.h"
#include "state/taxi_network.h"

// One start of a search from many sources.
struct SearchSource {
  std::string node;
  double startCost = 0.0;  // metres
  std::int32_t tag = -1;   // carried to every node the source's paths reach; -1 none
};

// What a search from many sources found, per node of the graph it ran on
// (TaxiGraph numbering). A node is reached when its distance is finite;
// sources have a distance and an origin but no predecessor.
struct TaxiSearchTables {
  static constexpr double kUnreached = std::numeric_limits<double>::infinity();

  // One node's entries, side by side: a search writes them together.
  struct Reach {
    double distance = kUnreached;       // metres as weighted by the link costs
    std::int32_t predecessor = -1;      // node number, -1 none
    std::int32_t predecessorEdge = -1;  // edge id of the link from the predecessor
    std::int32_t origin = -1;           // tag of the source of the best path, -1 none
  };

  const TaxiGraph* graph = nullptr;  // the graph searched; must outlive the lookups by id
  std::vector<Reach> nodes;          // by node number

  bool Reached(std::int32_t node) const { return node >= 0 && nodes[node].distance != kUnreached; }
  // The same by node id: unreached or unknown nodes give 1e18, "", -1, -1.
  bool Reached(const std::string& node) const;
  double DistanceTo(const std::string& node) const;
  std::string PredecessorOf(const std::string& node) const;
  std::int32_t PredecessorEdgeOf(const std::string& node) const;
  std::int32_t OriginOf(const std::string& node) const;
};

// Fills `tables` from the sources over the links of `graph` (runway links
// only with `allowRunway`) and returns them. A source whose node has no edge
// in the graph, or whose start cost is not a finite number, is ignored; of
// two sources of one node the cheaper counts (the earlier when equal).
TaxiSearchTables& ShortestPathOnNetwork(TaxiSearchTables& tables, const TaxiGraph& graph,
                                        const std::vector<SearchSource>& sources, bool allowRunway);

// The cheapest path from `from` to `to`: its edge ids in travel order and,
// per edge, whether its link is a runway link (both cleared first). False
// when there is none; true without edges when `from` equals `to`.
bool SearchNodeToNode(const std::string& from, const std::string& to, const TaxiGraph& graph, bool allowRunway,
                      std::vector<std::int32_t>& edges, std::vector<bool>& runwayLinks);

inline constexpr const char* kRouteStartsAcrossRunway = "Route would start across a runway - not lit";
inline constexpr const char* kNoRunwayFreeRoute = "No runway-free route - greens stop at the runway hold";

// The path from one node to another that keeps off runways: the runway-free
// path when there is one, however long; else the cheapest path with runways
// cut before its first runway link, saying so in `message` (cleared first).
// Empty for an empty or equal pair of nodes, and with no message when no
// path exists at all. `graph` is the network's graph for these runways, or
// null to have one built.
std::vector<std::int32_t> FindRunwayFreePath(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                             const std::string& from, const std::string& to, std::string& message,
                                             const TaxiGraph* graph = nullptr);

// One network node a standard route's path passes.
struct TaxiPathNode {
  std::string node;
  double along = 0.0;  // metres from the route's first node
};

// The path through the nodes of a standard route.
struct TaxiPath {
  std::vector<LatLon> points;
  std::vector<double> legEnds;  // 0, then the distance along reached after each leg
  std::vector<TaxiPathNode> nodes;
  std::vector<std::int32_t> edgeIds;
  std::string message;  // the first problem of a leg; "" when there was none

  bool Usable() const { return !edgeIds.empty(); }
};

// The path through `routeNodes` in order, leg by leg with FindRunwayFreePath;
// a leg without a path is recorded (its end repeats the distance so far) and
// the legs after it are still searched. `graph` as for FindRunwayFreePath.
TaxiPath FindTaxiPath(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                      const std::vector<std::string>& routeNodes, const TaxiGraph* graph = nullptr);
