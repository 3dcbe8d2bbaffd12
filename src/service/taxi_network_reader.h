// The service's taxi network of an airport ("/api/ftg/<ICAO>/net") read into
// a TaxiNetwork (state/taxi_network.h). Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "state/taxi_network.h"

// What the reading left out of the reply so that the network holds only
// what a route can run on.
struct TaxiNetworkCleanup {
  int edgesWithoutId = 0;     // no id, or one that is not a whole number of 32 bits or is negative
  int edgesWithoutNode = 0;   // an end that is not among the nodes
  int repeatedIds = 0;        // an id an earlier edge has: the earlier edge stays
  int badPositions = 0;       // a node or shape point that is not a place on the earth

  bool Any() const { return edgesWithoutId + edgesWithoutNode + repeatedIds + badPositions > 0; }
  // "3 edge(s) without a usable id, ..." for the log; "" when nothing was left out.
  std::string Describe() const;
};

// The network of `document`, parsed at `receivedAt` (steady nanoseconds).
// Members beyond "available", "pubRev", "geom", "geomRev" and "esStale" are
// read only when "available" is true. Throws nlohmann::json::exception for a
// reply of the wrong shape: not an object, "available" or an edge's "rwy"
// not a boolean, "pubRev" or an edge's "a", "b" or "name" not a string, an
// edge's "id" not a number, an edge that is not an object, a coordinate that
// is not a number. Left out and counted in `cleanup`: edges whose id or node
// is missing, later edges repeating an id, and nodes and shape points off
// the earth (an edge loses only such a shape point, but goes with a node).
TaxiNetwork ReadTaxiNetwork(const nlohmann::json& document, std::int64_t receivedAt, TaxiNetworkCleanup& cleanup);
