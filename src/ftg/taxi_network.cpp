/*
 * Joins a route's edges into one line by comparing the distances between their ends, first
 * settling the direction of the first edge and then fitting each later one to the chain so far.
 */
#include "ftg/taxi_network.h"

#include <algorithm>

#include "state/geometry.h"

namespace {

double DistanceToNearerEnd(const LatLon& point, const std::vector<LatLon>& line) {
  // The route metric: a local plane with the cosine taken at `point`.
  return std::min(DistanceMetres(point, line.back()), DistanceMetres(point, line.front()));
}

}  // namespace

std::vector<LatLon> ChainRouteEdges(const TaxiNetwork& network, const std::vector<std::int32_t>& edgeIds) {
  // A repeated id in the network: the last edge wins.
  std::unordered_map<std::int32_t, const TaxiEdge*> byId;
  for (const TaxiEdge& edge : network.edges) byId[edge.id] = &edge;

  std::vector<std::vector<LatLon>> parts;
  for (const std::int32_t id : edgeIds) {
    const auto it = byId.find(id);
    if (it != byId.end() && it->second->points.size() >= 2) parts.push_back(it->second->points);
  }
  // With first edge B to A and second B to C, the first one's end A lies farther from the second
  // than its start B, so it is reversed and the chain reads A, B, C. A lone edge keeps its stored
  // direction.
  if (parts.size() >= 2 &&
      DistanceToNearerEnd(parts[0].back(), parts[1]) > DistanceToNearerEnd(parts[0].front(), parts[1]))
    std::reverse(parts[0].begin(), parts[0].end());

  std::vector<LatLon> chain;
  for (std::vector<LatLon>& part : parts) {
    if (!chain.empty() && DistanceMetres(part.front(), chain.back()) > DistanceMetres(part.back(), chain.back()))
      std::reverse(part.begin(), part.end());
    for (const LatLon& point : part) {
      if (chain.empty() || !(point == chain.back())) chain.push_back(point);
    }
  }
  return chain;
}
