// The standard taxi routes the service publishes per airport for
// follow-the-greens: named routes through nodes of the airport's taxi
// network (state/taxi_network.h) that the controller can give a flight
// instead of drawing one.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/records.h"

// One published route; kept only when its id is 0 or more and it has at
// least two nodes.
struct FtgStandardRoute {
  std::int32_t id = -1;
  std::string name;
  std::string dir = "any";       // "dep", "arr" or "any": the flights it serves
  std::string endkind = "node";  // where the greens end: "node", "bar" (endbar) or "cap" (cap)
  std::string endbar;
  std::vector<std::string> rwys;  // runway designators, normalised
  std::vector<std::string> nodes;  // network node ids in travel order
  bool hasCap = false;
  LatLon cap;
  std::vector<std::string> exitbars;  // bars the greens may end at; empty: any
};

// One airport's standard routes as last read. Usable for a network only
// while pubRev is the network's pubRev.
struct FtgStandardRouteSet {
  std::string pubRev;
  std::vector<FtgStandardRoute> routes;  // the usable ones, in reply order
  std::int64_t fetchedAt = 0;            // steady nanoseconds of the read
  bool fetched = false;                  // the service answered
  std::int32_t totalRoutes = 0;          // routes the reply listed
  std::int32_t droppedRoutes = 0;        // of those not kept
  std::int32_t malformedRoutes = 0;      // of those dropped, the entries that could not be read
  std::string malformedNote;             // the first of them and why, for the log; "" none
  std::string message;  // for the controller: why routes are missing; "" when all is well
};

// Guarded by stateMutex. ICAO code -> the airport's set; each set is
// replaced whole by the service worker's read.
extern std::unordered_map<std::string, FtgStandardRouteSet> ftgStdRouteSets;
