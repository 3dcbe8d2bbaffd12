// Where a flight's route of one edge begins. A route of more edges shows its
// direction by how its edges meet; a lone edge could be taxied either way,
// and the service's state gives only its id. So this scope records where
// such a route starts: the start of the route it sends, or else where the
// aircraft stood when the route was first followed (a route is built from
// where the aircraft stands). The rolling window, the overlay and the route
// builder chain the route from there, and agree for as long as it lasts,
// however far along it the aircraft has come. Host thread only, no lock.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/records.h"

struct FtgRouteStart {
  std::vector<std::int32_t> edges;  // the route it is the start of
  LatLon at;
};

// Flight key (ICAO "|" callsign) -> where its route of one edge begins.
extern std::unordered_map<std::string, FtgRouteStart> ftgRouteStarts;

// Records that the flight's route `edges` begins at `at`; nothing for a
// route of more or fewer edges than one.
void RecordFtgRouteStart(const std::string& key, const std::vector<std::int32_t>& edges, const LatLon& at);

// Where the flight's route `edges` begins as recorded; null when nothing is
// recorded for these edges.
const LatLon* FtgRouteStartOf(const std::string& key, const std::vector<std::int32_t>& edges);

// As FtgRouteStartOf; when nothing is recorded for a route of one edge and
// its aircraft is known (`aircraft` null: not on the radar), the end of the
// route's line nearer the aircraft (`line`, chained without a start) is
// recorded as its start and returned.
const LatLon* SettleFtgRouteStart(const std::string& key, const std::vector<std::int32_t>& edges,
                                  const std::vector<LatLon>& line, const LatLon* aircraft);

// Forgets the starts of flights whose airport's FTG state lists neither a
// route nor a session for them (a route sent a moment ago has its session
// already) and that have no draft. Caller holds stateMutex.
void ForgetFtgRouteStartsGone();
