// The taxi network the service publishes for an airport, on which
// follow-the-greens routes are drawn: nodes with positions and edges between
// them with their shape.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "state/records.h"

// One edge of a network.
struct TaxiEdge {
  std::int32_t id = -1;
  std::string a;  // end node ids
  std::string b;
  std::string name;  // taxiway name; may be empty
  bool rwy = false;   // lies on a runway
  bool cseg = false;  // a junction curve joining two nodes directly
  std::vector<LatLon> points;  // node a, the shape, node b: at least two points
};

// The network of one airport; an unavailable one has no nodes and no edges.
struct TaxiNetwork {
  std::string pubRev;
  bool available = false;
  std::vector<TaxiEdge> edges;
  std::unordered_map<std::string, LatLon> nodes;
  std::unordered_set<std::string> holdNodes;
  std::unordered_set<std::string> hiddenNodes;
  std::unordered_map<std::string, std::unordered_set<std::int32_t>> na;
  std::string geom;
  std::string geomRev;
  bool esFrame = false;  // geometry in the host's frame
  bool esStale = false;
  std::int64_t receivedAt = 0;  // steady nanoseconds
};

// Guarded by stateMutex. ICAO code -> the service's published network; the
// screens work on their own copies.
extern std::unordered_map<std::string, TaxiNetwork> taxiNetworks;
