// A standard route laid for one flight and composed into a preview: the
// route's path on the taxi network from where the aircraft stands, its join
// node and holding points, the holds offered for the current join, and the
// preview: the way in, the route from the join node, the branch to the chosen
// hold, cut there, with where the greens end, the nodes to mark and the
// warning when they fall short of the hold. Pure: the builder
// (std_route_builder.h), the benchmark and the tests call these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftg/network/join_routes.h"
#include "ftg/network/network_snapping.h"
#include "ftg/network/route_holds.h"
#include "ftg/network/shortest_paths.h"
#include "ftg/network/taxi_graph.h"
#include "state/records.h"
#include "state/standard_routes.h"
#include "state/taxi_network.h"

// A standard route being built for one flight: the route's path, where the
// flight joins it, its holding points and what the controller chose.
struct FtgRouteBuildState {
  std::uint64_t runwayRevision = 0;  // the airport's runway data when the route was selected
  std::int32_t routeId = -1;         // the chosen standard route; -1: none is being built
  std::string icao;
  std::string callsign;
  std::string netRev;  // pubRev of the network it was built on
  std::string routeName;
  TaxiPath path;                     // through the route's nodes
  std::int32_t joinIndex = 0;        // into path.nodes: where the flight joins
  std::int32_t joinWaypoint = 0;     // the first route node at or beyond the join
  std::vector<FtgHoldCandidate> holdCandidates;  // every holding point along the path
  std::vector<FtgHoldCandidate> holds;           // those offered as ends for the current join
  std::int32_t holdIndex = -1;                   // the chosen end in holds; -1 none
  std::vector<std::string> routeVias;  // nodes placed by hand for the join route, in order
  bool joinFixed = false;   // the join node was pinned by a click or a via drag
  bool manualJoin = false;  // the join route is drawn by hand
  bool joinChosen = false;  // the controller settled how the flight joins
  bool endChosen = false;   // the end was chosen, by the controller or the route's end bar
  std::vector<std::string> markedNodes;  // nodes the preview marks
  std::string endLabel;  // "HOLD " + bar, "placed point" or "end of route"
  std::string wayInMissing;  // the preview's warning that it starts far from the aircraft without a way in; "" none

  bool Building() const { return routeId >= 0; }
  // The join node, "" when joinIndex is not an index of path.nodes.
  const std::string& JoinNode() const {
    static const std::string none;
    return joinIndex >= 0 && static_cast<std::size_t>(joinIndex) < path.nodes.size() ? path.nodes[joinIndex].node
                                                                                      : none;
  }
  // The chosen hold, null when holdIndex is not an index of holds.
  const FtgHoldCandidate* ChosenHold() const {
    return holdIndex >= 0 && static_cast<std::size_t>(holdIndex) < holds.size() ? &holds[holdIndex] : nullptr;
  }
};

// Where the greens end on the preview route: the lights beyond stay dark.
struct FtgGreensEnd {
  double along = -1.0;  // metres along the route; -1 none
  LatLon point;
  double bearing = 0.0;  // route direction at the point, radians
};

// True when the route serves the direction ("" any; else the route's "dir"
// must be "any" or equal it) and the runway ("" any; a route without runways
// serves every runway).
bool MatchesStdRouteRunway(const FtgStandardRoute& route, const std::string& direction, const std::string& runway);

// The colour of the n-th listed route (0-based), six in turn.
std::uint32_t StdRouteColour(std::int32_t n);

// The start of a route build for a flight at `aircraft`: the route's path on
// the network, the join node and every holding point along the path.
// `runwayRevision` stays 0 for the caller to set. A path without edges means
// the route cannot be laid on this network.
FtgRouteBuildState LayStdRoute(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                               const std::vector<StopBar>& bars, const std::string& icao, const std::string& callsign,
                               const FtgStandardRoute& route, const LatLon& aircraft, const TaxiGraph* graph = nullptr,
                               const TaxiNetworkIndex* index = nullptr);

// Rebuilds build.holds for the current join: the candidates from the join
// on (25 m of slack behind it), only those at the route's exit bars when a
// non-arrival route names some and one is among them. A hold the controller
// chose stays chosen while its bar is still offered; otherwise a route that
// ends at a bar starts with that bar's hold chosen. `route` may be null.
void ChooseHolds(FtgRouteBuildState& build, const FtgStandardRoute* route);

// The preview composed from a build.
struct StdRouteComposition {
  std::vector<std::int32_t> edges;  // after the junction curves
  std::string startNode;
  std::vector<LatLon> polyline;
  FtgGreensEnd greensEnd;  // a mark placed on the route by a "cap" end; along -1 none
  std::string endLabel;
  std::vector<std::string> markedNodes;
  std::string note;  // "" none
  std::int32_t noteKind = 0;  // 1: a warning
  // Where the greens begin and how far that is from the aircraft, when the
  // route has no way in and the aircraft stands more than 80 m from its
  // join node: sending it asks to be confirmed. "" otherwise.
  std::string wayInMissing;
};

// Composes the preview: the picked join candidate (`picked` indexes
// `candidates`; out of range: none) then the route from the join node,
// ending at the chosen hold and cut there; or, for an aircraft within 80 m
// of the chosen hold or on its branch, the way from the aircraft to the
// hold. `aircraft` null: not on radar. Once the controller settled the join,
// a way in that is missing while the aircraft stands more than 80 m from
// the join node is a warning of the note. After the way in and the route,
// the note names every via, and the join node once the controller settled
// or pinned it, that the cuts left out, after whatever remark stands.
StdRouteComposition ComposeStdRoute(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                    const FtgRouteBuildState& build, const FtgStandardRoute& route,
                                    const std::vector<FtgJoinRoute>& candidates, std::int32_t picked,
                                    const LatLon* aircraft, const TaxiNetworkIndex* index = nullptr);

// Appends the node to `marked` when it is a node of the network and not
// yet marked.
void MarkNetworkNode(std::vector<std::string>& marked, const TaxiNetwork& network, const std::string& node);
