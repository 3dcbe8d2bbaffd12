#include "ftg/views/overlay_keep.h"

#include <algorithm>
#include <bit>
#include <map>
#include <utility>

#include "state/geometry.h"

namespace {

// A fingerprint of the network's edges: ids and every point. Whatever
// replaced or edited the screen's copy, a pass sees it by this.
std::uint64_t NetworkShape(const TaxiNetwork& network) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
  mix(network.edges.size());
  for (const TaxiEdge& edge : network.edges) {
    mix(static_cast<std::uint32_t>(edge.id));
    mix(edge.points.size());
    for (const LatLon& point : edge.points) {
      mix(std::bit_cast<std::uint64_t>(point.lat));
      mix(std::bit_cast<std::uint64_t>(point.lon));
    }
  }
  return hash;
}

}  // namespace

KeptAirport& KeptFor(OverlayKeep& keep, const std::string& icao, const TaxiNetwork& network) {
  KeptAirport& kept = keep.airports[icao];
  const std::uint64_t shape = NetworkShape(network);
  if (kept.shape == shape && kept.edgesAt == network.edges.data() && kept.slotOf.size() == network.edges.size())
    return kept;
  kept = KeptAirport{};
  kept.shape = shape;
  kept.edgesAt = network.edges.data();
  kept.index = IndexNetworkEdges(network);
  kept.slotOf.resize(network.edges.size());
  kept.first.reserve(network.edges.size() + 1);
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> places;  // by the coordinates' bits
  if (!network.edges.empty()) {
    const auto [low, high] = std::minmax_element(network.edges.begin(), network.edges.end(),
                                                 [](const TaxiEdge& a, const TaxiEdge& b) { return a.id < b.id; });
    const std::int64_t range = std::int64_t{high->id} - low->id + 1;
    if (range <= 4 * static_cast<std::int64_t>(network.edges.size()) + 1024) {
      kept.idBase = low->id;
      kept.slotTable.assign(static_cast<std::size_t>(range), -1);
    }
  }
  for (std::size_t i = 0; i < network.edges.size(); ++i) {
    const TaxiEdge& edge = network.edges[i];
    if (kept.slotTable.empty()) {
      kept.slotOf[i] = kept.slotById.try_emplace(edge.id, static_cast<std::uint32_t>(i)).first->second;
    } else {
      std::int32_t& slot = kept.slotTable[static_cast<std::size_t>(std::int64_t{edge.id} - kept.idBase)];
      if (slot < 0) slot = static_cast<std::int32_t>(i);
      kept.slotOf[i] = static_cast<std::uint32_t>(slot);
    }
    kept.first.push_back(static_cast<std::uint32_t>(kept.placeOf.size()));
    for (std::size_t k = 0; k < edge.points.size(); ++k) {
      const LatLon& point = edge.points[k];
      const auto place = places.try_emplace({std::bit_cast<std::uint64_t>(point.lat), std::bit_cast<std::uint64_t>(point.lon)},
                                            static_cast<std::uint32_t>(kept.places.size()));
      if (place.second) kept.places.push_back(point);
      kept.placeOf.push_back(place.first->second);
      kept.along.push_back(k == 0 ? 0.0 : kept.along.back() + DistanceMetres(edge.points[k - 1], point));
    }
  }
  kept.first.push_back(static_cast<std::uint32_t>(kept.placeOf.size()));
  kept.windows.resize(network.edges.size());
  return kept;
}

KeptRoute& KeepRoute(KeptAirport& kept, const std::string& callsign, const std::vector<std::int32_t>& edges) {
  KeptRoute& route = kept.routes[callsign];
  if (route.edges != edges || route.edges.empty()) {
    route = KeptRoute{};
    route.edges = edges;
    route.chain = ChainSessionRoute(kept.index, edges);
  }
  if (route.seenInPass != kept.pass) {
    route.seenInPass = kept.pass;
    ++kept.routesSeen;
  }
  return route;
}

void LayRouteWindows(KeptAirport& kept, const ChainedRoute& chain, double dead, double barS, double endS) {
  for (const RoutePiece& piece : chain.pieces) {
    const std::int64_t found = kept.SlotOf(piece.edge);
    if (found < 0) continue;
    const auto slot = static_cast<std::size_t>(found);
    // Windows only tell where lit greens and a shown route's line turn.
    if (!(kept.flags[slot] & (kLitEdge | kShownEdge))) continue;
    if (kept.windows[slot].empty()) kept.windowed.push_back(static_cast<std::uint32_t>(slot));
    kept.windows[slot].push_back({piece.start, piece.length, dead, barS, endS, piece.reversed});
  }
}

void ClearRouteWindows(KeptAirport& kept) {
  for (const std::uint32_t slot : kept.windowed) kept.windows[slot].clear();
  kept.windowed.clear();
}

void ForgetUnseenRoutes(KeptAirport& kept) {
  // Thousands of sessions listed pass after pass: the routes are walked
  // only when some went.
  if (kept.routesSeen != kept.routes.size()) {
    std::erase_if(kept.routes, [&kept](const auto& entry) { return entry.second.seenInPass != kept.pass; });
  }
  ++kept.pass;
  kept.routesSeen = 0;
}
