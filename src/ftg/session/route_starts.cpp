/*
 * Keeps, per flight key, the point a route of one edge is chained from, since a single edge does
 * not tell its direction; once settled, the choice stays while the aircraft taxies past the
 * middle.
 */
#include "ftg/session/route_starts.h"

#include "state/ftg_state.h"
#include "state/geometry.h"
#include "ftg/session/upkeep.h"

std::unordered_map<std::string, FtgRouteStart> ftgRouteStarts;

void RecordFtgRouteStart(const std::string& key, const std::vector<std::int32_t>& edges, const LatLon& at) {
  if (edges.size() == 1) ftgRouteStarts[key] = FtgRouteStart{edges, at};
}

const LatLon* FtgRouteStartOf(const std::string& key, const std::vector<std::int32_t>& edges) {
  const auto start = ftgRouteStarts.find(key);
  // An entry left from an earlier route fails the edge comparison. The pointer leads into the
  // table and dies with its entry.
  return start != ftgRouteStarts.end() && start->second.edges == edges ? &start->second.at : nullptr;
}

const LatLon* SettleFtgRouteStart(const std::string& key, const std::vector<std::int32_t>& edges,
                                  const std::vector<LatLon>& line, const LatLon* aircraft) {
  if (const LatLon* recorded = FtgRouteStartOf(key, edges)) return recorded;
  if (edges.size() != 1 || !aircraft || line.size() < 2) return nullptr;
  // An aircraft 40 m from the front and 15 m from the back starts at the back; a tie takes the
  // front.
  const bool fromLast = DistanceMetres(*aircraft, line.back()) < DistanceMetres(*aircraft, line.front());
  RecordFtgRouteStart(key, edges, fromLast ? line.back() : line.front());
  return FtgRouteStartOf(key, edges);
}

void ForgetFtgRouteStartsGone() {
  std::erase_if(ftgRouteStarts, [](const auto& entry) {
    std::string icao;
    std::string callsign;
    if (!SplitFlightKey(entry.first, icao, callsign)) return true;
    // A draft keeps its start even without a route or session in the state.
    if (ftgDrafts.count(entry.first)) return false;
    const auto state = ftgStateByAirport.find(icao);
    return state == ftgStateByAirport.end() ||
           (!state->second.routes.count(callsign) && !state->second.sessions.count(callsign));
  });
}
