// A route as geometry: its edges joined into one polyline, the network's
// junction curves (edges marked "cseg" that join two nodes directly) taken
// in place of the edges between the nodes they join, and the legs of a route
// drawn through points chained without doubling back, with the note naming
// the points that cut left out. Pure, but for the log line
// ApplyJunctionCurves writes about a route that is not one chain.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/records.h"
#include "state/taxi_network.h"

// The route's edges joined into one polyline. The first edge is turned to
// end at the second, each later one to start where the line so far ends (by
// distance alone: a route whose edges do not touch jumps across the gap).
// A route of one edge cannot tell its direction from a second one: it
// begins at the end nearer `start` (where the route starts: its start node,
// or where its aircraft stood), and keeps the edge's stored direction only
// without one. Unknown ids and edges of fewer than two points are skipped;
// a point equal to the previous one is not repeated.
std::vector<LatLon> ChainRouteEdges(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds,
                                    const LatLon* start = nullptr);

// ChainRouteEdges from the route's start node: its position when the
// network has it, else as without a start.
std::vector<LatLon> ChainRouteEdgesFrom(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds,
                                        const std::string& startNode);

// The network's edges by id as ChainRouteEdges finds them: the last of a
// repeated id. The pointers lead into the network's edges.
using LastEdgeById = std::unordered_map<std::int32_t, const TaxiEdge*>;
LastEdgeById IndexEdgesLastWins(const TaxiNetwork& network);

// ChainRouteEdges on an index made once for many routes of one network.
std::vector<LatLon> ChainRouteEdges(const LastEdgeById& byId, const std::vector<std::int32_t>& edgeIds,
                                    const LatLon* start = nullptr);

// The smaller of the metres from `point` to the polyline's last and first
// points (cosine at `point`).
double DistanceToNearerEnd(const LatLon& point, const std::vector<LatLon>& polyline);

// The key of the pair of nodes a junction curve joins: the smaller id in
// byte order, 0x1F, the larger, so either direction gives the same key.
std::string CurvePairKey(const std::string& a, const std::string& b);

// Pair key -> the id of the first curve edge joining that pair.
using CurveMap = std::unordered_map<std::string, std::int32_t>;

// Rewrites one run of a route in place: nodes n(0)..n(m), edges e(0)..e(m-1)
// with e(i) joining n(i) and n(i+1). Wherever a curve joins two nodes of the
// run it replaces the edges between them, the earliest start first and from
// it the longest span; a curve already in the span is not used again. At
// most 2m + 5 passes, each at most quadratic in the run.
void ShortcutWithCurves(const CurveMap& curves, std::vector<std::int32_t>& runEdges,
                        std::vector<std::string>& runNodes);

// The route with the network's junction curves taken, walking it from
// `startNode`; edges that do not continue from the node reached (or are not
// in the network) split it into runs that are rewritten each on its own, and
// the number of such breaks is logged ("ftg sweeps: ...") and given in
// `breaks` when asked for. Unchanged for an empty route or start node, or a
// network without curves.
std::vector<std::int32_t> ApplyJunctionCurves(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds,
                                              const std::string& startNode, int* breaks = nullptr);

// One leg of a walk over the network: the edges of a path from `start`.
struct RouteLeg {
  std::string start;
  std::vector<std::int32_t> edges;
};

// The legs as one route that never doubles back. Where the walk comes back
// along an edge it took already (out to a via and back, say), the stretch
// from where it last left the node it comes back to, up to there, is cut:
// the smallest closed walk, so each edge is taken once, the route stays one
// chain, and a loop that takes no edge twice stays, also when the walk
// doubles back after it. An edge that does not go on from where its leg
// stands (or that the network lacks) begins a new stretch, cut on its own,
// and is dropped when an earlier stretch took it. A cut always returns to a
// node the walk stood at, so the route still begins where the first leg
// does. `passedOver`, when given, gets the nodes the cuts took out of the
// walk appended.
std::vector<std::int32_t> ChainLegs(const TaxiNetwork& network, const std::vector<RouteLeg>& legs,
                                    std::vector<std::string>* passedOver = nullptr);

// A point the controller placed on a route: its network node and how a note
// names it ("via 2", "node 3", "join node 1590").
struct PlacedPoint {
  std::string node;
  std::string name;
};

// The nodes, named `what` and their number from 1 ("via 1", "via 2", ...).
std::vector<PlacedPoint> NumberedPoints(const std::string& what, const std::vector<std::string>& nodes);

// The note naming, in order and each name once, the points that a cut took
// out of the route (their node is in `cutOut`, ChainLegs's `passedOver`,
// say) and that it no longer passes: "Via 2 is left out of the route", "Via
// 1, via 3 and join node 1590 are left out of the route". The route passes
// `start` and both ends of each of its edges the network has (before
// junction curves, which only round a corner off). "" when no point was cut
// out, or the route has no edges.
std::string LeftOutNote(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds,
                        const std::string& start, const std::vector<PlacedPoint>& points,
                        const std::vector<std::string>& cutOut);

// One note of two remarks, `more` after `remark`; either may be "".
std::string AppendRemark(const std::string& remark, const std::string& more);
