// The search graph of an airport's taxi network (state/taxi_network.h):
// every node that has an edge, its links to the neighbours with their costs,
// and which links lie on a runway. Runways are told apart by their strips
// (the centre line widened to half the width plus 8 m); a runway link costs
// four times its length, and whether a search may use runway links at all is
// the search's own switch (shortest_paths.h).
//
// Nodes are numbered in byte order of their ids, so a search that breaks
// ties by the smaller number breaks them by the smaller id, the same on every
// machine. Pure; the graph is a value of one route computation or of one
// network and runway list.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/records.h"
#include "state/taxi_network.h"

// The area of one runway the route search keeps off.
struct RunwayStrip {
  LatLon a;  // centre-line ends
  LatLon b;
  double halfWidth = 0.0;  // metres: half the runway's width plus 8 m
};

// The strip of a runway: its ends, half its width plus 8 m.
RunwayStrip RunwayStripOf(const RunwayGeometry& runway);

// One way out of a node.
struct TaxiLink {
  std::int32_t neighbour = -1;  // the node at the other end (TaxiGraph numbering)
  std::int32_t edgeId = -1;
  double cost = 0.0;  // metres, four times the length on a runway, never below 1
  bool runway = false;
};

struct TaxiGraph {
  std::vector<std::string> nodeIds;                   // by node number, ascending byte order
  std::unordered_map<std::string, std::int32_t> numberOf;  // node id -> node number
  std::vector<std::uint32_t> firstLink;  // links of node n: [firstLink[n], firstLink[n + 1])
  std::vector<TaxiLink> links;           // per node in the order of the network's edges

  std::size_t NodeCount() const { return nodeIds.size(); }
  // The node's number, -1 when the node has no edge in the graph.
  std::int32_t Find(const std::string& id) const {
    const auto it = numberOf.find(id);
    return it == numberOf.end() ? -1 : it->second;
  }
  std::span<const TaxiLink> LinksOf(std::int32_t node) const {
    return {links.data() + firstLink[node], links.data() + firstLink[node + 1]};
  }
};

// True when a point strictly between the ends of one of the polyline's
// segments (at most every 25 m, at least the midpoint) lies within a strip's
// half-width of its centre line. Segment ends are never tested. False for no
// strips.
bool IsEdgeOnRunway(const std::vector<LatLon>& points, const std::vector<RunwayStrip>& strips);

// True when the point lies within half the width plus 8 m of the centre line
// of one of the runways.
bool IsOnRunway(const LatLon& point, const std::vector<RunwayGeometry>& runways);

// The graph of the network for these runways: each edge of at least two
// points gives one link at each of its ends (two at a node it loops back to),
// a runway link when the service marks it "rwy" or it crosses a strip. An
// unavailable network gives an empty graph. Edges whose length is not a
// finite number are left out.
TaxiGraph MarkRunwayEdges(const TaxiNetwork& network, const std::vector<RunwayGeometry>& runways);
