// Placing an aircraft onto the taxi network: the edge under it, the nearest
// node, and the route from where it stands to a target node that starts on
// the edge under it. The edge under an aircraft is never a runway edge, an
// edge with an end on a runway, or an edge under an aircraft that is itself
// on a runway; the node snap keeps off runway nodes when the aircraft is on
// a runway. All distances use the flat-earth metric of route_metric.h. Pure.
//
// A TaxiNetworkIndex built once per network answers the two snaps without
// looking at every edge and node, with the same answers as without it: the
// per-tick cost of snapping every aircraft stays small.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftg/network/taxi_graph.h"
#include "state/records.h"
#include "state/taxi_network.h"

// Items (edges or nodes) filed by the cells of a latitude/longitude grid
// their boxes touch; items too wide for the grid are looked at every time.
struct SnapGrid {
  double lat0 = 0.0;
  double lon0 = 0.0;
  double latStep = 0.0;  // degrees per cell
  double lonStep = 0.0;
  std::int32_t rows = 0;
  std::int32_t cols = 0;
  std::vector<std::uint32_t> start;  // items of cell c: items[start[c] .. start[c + 1])
  std::vector<std::int32_t> items;
  std::vector<std::int32_t> everywhere;
};

// A network's index for the snaps. It copies what it needs, so it may
// outlive the network, but it answers only for the network it was built from.
struct TaxiNetworkIndex {
  struct Node {
    std::string id;
    LatLon position;
    double cosine = 1.0;  // of its latitude: the node snap's metric
  };
  // One segment of an edge's polyline: from point `point` to the next.
  struct Segment {
    std::int32_t edge = 0;  // position in network.edges
    std::int32_t point = 0;
  };
  std::vector<Node> nodes;        // in byte order of their ids
  std::vector<Segment> segments;  // of every edge of two points or more
  SnapGrid segmentGrid;           // items: positions in segments
  SnapGrid nodeGrid;              // items: positions in nodes
};

TaxiNetworkIndex IndexTaxiNetwork(const TaxiNetwork& network);

// The id of the edge under the position: the nearest edge closer than 40 m
// (the earlier of equally near edges), or -1 when there is none, when it is
// a runway edge, or when its first or last point or the position itself is
// on a runway. With `index` (built from `network`) only nearby edges are
// looked at.
std::int32_t NearestNetworkEdge(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                const LatLon& position, const TaxiNetworkIndex* index = nullptr);

inline constexpr const char* kNotOnTaxiNetwork = "is not on the taxi network";
inline constexpr const char* kNoNodeClearOfRunway =
    "is on the runway and this network has no node clear of it - add a connection node at the runway edge in "
    "the web editor";

// The id of the nearest node within 500 m (cosine at the node), skipping
// nodes on a runway when the position is on one; of equally near nodes the
// one with the smaller id. Empty with one of the two messages above when
// there is none (the caller adds the callsign); `message` is cleared first.
std::string SnapToTaxiNetwork(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                              const LatLon& position, std::string& message,
                              const TaxiNetworkIndex* index = nullptr);

// The route from the position to `target`: along the edge under the aircraft
// and out through whichever end makes the way shorter (a tie goes to end
// a), the rest by FindRunwayFreePath; from `fallback` instead when no edge
// is under the aircraft or neither end reaches the target. `startNode`, when
// given, gets the node the route begins at; `message` the path search's
// message. `graph` and `index` as for the searches and snaps.
std::vector<std::int32_t> StartEdgeFromPosition(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways,
                                                const LatLon& position, const std::string& fallback,
                                                const std::string& target, std::string& message,
                                                std::string* startNode = nullptr, const TaxiGraph* graph = nullptr,
                                                const TaxiNetworkIndex* index = nullptr);

// Metres of the network's edges whose ids are listed, each edge once however
// often it is listed; unknown ids add nothing.
double SumEdgeLengths(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds);
