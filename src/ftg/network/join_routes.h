// Alternative routes from an aircraft to one node of the taxi network: the
// direct route from the edge under the aircraft, and routes through the
// nodes that a search from the aircraft and one from the target both reach.
// Duplicates, routes that repeat a taxiway early, routes that turn the
// aircraft around (while others do not) and routes much longer than the
// shortest are dropped; the rest come shortest first, each labelled by its
// taxiways and with a point for that label on the map. Pure, but for the log
// line of a route whose edges do not chain (route_geometry.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftg/network/network_snapping.h"
#include "ftg/network/taxi_graph.h"
#include "state/records.h"
#include "state/taxi_network.h"

// One way for a flight to reach a standard route or a target node.
struct FtgJoinRoute {
  std::vector<std::int32_t> edges;  // in travel order; empty: the aircraft is already there
  std::string label;      // the taxiways, "already at the route", "by hand: " + taxiways or "by hand: no way in"
  std::string startNode;  // where the route begins, at the aircraft's end
  std::string message;    // the route search's remark, "" when none
  std::vector<std::string> cutOut;  // nodes a drawn route passed that its cuts took out
  double lengthM = 0.0;   // of the route's polyline; the order of the offer
  bool startsBehind = false;  // its first leg points behind the aircraft
  LatLon labelPoint;
  bool hasLabelPoint = false;
  friend bool operator==(const FtgJoinRoute&, const FtgJoinRoute&) = default;
};

inline constexpr int kJoinRouteCount = 4;  // routes offered by every caller

// The offer: at most maxCount routes from the aircraft at `position` (true
// heading in degrees; negative: unknown) to `target`, best first. `fallback`
// is the node the aircraft was snapped to ("" none); the routes start from
// it when no edge lies under the aircraft. Empty without a target, without
// edges, or when the aircraft is neither on an edge nor snapped. `graph` and
// `index`: the network's graph for these runways and its snap index, or
// null to have them built.
std::vector<FtgJoinRoute> BuildRouteFromAircraft(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                                 const LatLon& position, double heading, const std::string& fallback,
                                                 const std::string& target, int maxCount,
                                                 const TaxiGraph* graph = nullptr,
                                                 const TaxiNetworkIndex* index = nullptr);

// The taxiway names of the route in order: per id the first edge with it;
// unnamed and unknown edges skipped; a name equal to the one before it not
// repeated.
std::vector<std::string> ListRouteTaxiways(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds);

// True when one of the first three listed taxiways was already listed before
// it (K, L, K; not K, L, M, K).
bool HasRepeatedTaxiway(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds);

// The first three listed taxiways joined with " - ", or "direct".
std::string DescribeJoinRoute(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds);

// The route's polyline, turned to begin at the end nearer the position
// (reversed only when its last point is strictly nearer).
std::vector<LatLon> OrientFromAircraft(const TaxiNetwork& network, const LatLon& position,
                                       const std::vector<std::int32_t>& edgeIds);

// True when the route, turned to end at `target`, leaves the aircraft by a
// point (the first at least 25 m away beyond the aircraft's foot on it)
// more than 90 degrees off its heading. False for a negative heading.
bool RouteStartsBehind(double heading, const TaxiNetwork& network, const std::string& target, const LatLon& position,
                       const std::vector<std::int32_t>& edgeIds);

// Cuts the loops out of a walk: nodes n(0)..n(m), edges e(0)..e(m-1) with
// e(i) joining n(i) and n(i+1); afterwards each node occurs once.
void RemoveRouteLoops(std::vector<std::string>& nodes, std::vector<std::int32_t>& edges);

// Keeps, in order, the routes at most 1.6 x shortestM + 250 m long.
void KeepNearBestRoutes(std::vector<FtgJoinRoute>& routes, double shortestM);
