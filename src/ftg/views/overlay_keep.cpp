/*
 * Keeps, per airport, the tables that follow from a taxi network's geometry and lays session
 * routes over them, so that a pass need not rebuild either while nothing changed. KeptFor comes
 * first: it fills the index and the slots that LaySessionRoutes chains and files routes with.
 * LayRouteWindows then joins three things, the pieces filed per slot, the pass's edge flags and
 * the facts held in the routes, into windows. ClearRouteWindows empties these again before the
 * next laying, since windows are appended.
 */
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
  // An FNV-style hash fed with whole 64-bit values; unsigned overflow wraps, and the result
  // depends on the order of edges and points.
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](std::uint64_t value) { hash = (hash ^ value) * 1099511628211ull; };
  mix(network.edges.size());
  for (const TaxiEdge& edge : network.edges) {
    mix(static_cast<std::uint32_t>(edge.id));
    // The point count marks where an edge ends, so a point moved from the end of one edge to the
    // start of the next changes the hash.
    mix(edge.points.size());
    for (const LatLon& point : edge.points) {
      mix(std::bit_cast<std::uint64_t>(point.lat));
      mix(std::bit_cast<std::uint64_t>(point.lon));
    }
  }
  return hash;
}

}  // namespace

// The returned reference points into the keep's map and stays valid when other airports are added.
// An airport seen for the first time gets an empty entry, which is then filled below.
KeptAirport& KeptFor(OverlayKeep& keep, const std::string& icao, const TaxiNetwork& network) {
  KeptAirport& kept = keep.airports[icao];
  const std::uint64_t shape = NetworkShape(network);
  if (kept.shape == shape && kept.edgesAt == network.edges.data() && kept.slotOf.size() == network.edges.size())
    return kept;
  // Starting from an empty value also drops the routes and routesLaid, so the next
  // LaySessionRoutes chains against the new index even at an unchanged revision.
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
    // Worked out in 64 bits because the distance between two 32-bit ids may not fit in 32.
    const std::int64_t range = std::int64_t{high->id} - low->id + 1;
    // With 500 edges the limit is 3024: ids 1 to 3000 get a table, ids 1 to 4000 go through the
    // map. An empty slotTable is what tells SlotOf to use the map.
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
      // The first edge with an id owns the slot: if positions 3 and 7 share an id, both get slot
      // 3.
      if (slot < 0) slot = static_cast<std::int32_t>(i);
      kept.slotOf[i] = static_cast<std::uint32_t>(slot);
    }
    kept.first.push_back(static_cast<std::uint32_t>(kept.placeOf.size()));
    for (std::size_t k = 0; k < edge.points.size(); ++k) {
      const LatLon& point = edge.points[k];
      // Points share a place when their coordinates are equal bit for bit; the size passed here is
      // the index the new place takes if it is added below.
      const auto place = places.try_emplace({std::bit_cast<std::uint64_t>(point.lat), std::bit_cast<std::uint64_t>(point.lon)},
                                            static_cast<std::uint32_t>(kept.places.size()));
      if (place.second) kept.places.push_back(point);
      kept.placeOf.push_back(place.first->second);
      // The distance restarts at zero with each edge's first point and adds up from there.
      kept.along.push_back(k == 0 ? 0.0 : kept.along.back() + DistanceMetres(edge.points[k - 1], point));
    }
  }
  // The closing entry lets first[i + 1] be read for the last edge too: edges of 3 and 2 points
  // give 0, 3, 5.
  kept.first.push_back(static_cast<std::uint32_t>(kept.placeOf.size()));
  kept.windows.resize(network.edges.size());
  return kept;
}

namespace {

// True when the kept routes are the state's session routes, in its order.
bool SameRoutes(const KeptAirport& kept, const FtgServerState* state) {
  // Routes without edges are skipped as they are when laid. The final count catches kept routes
  // the state no longer has, and a null state matches only an empty list.
  std::size_t at = 0;
  if (state) {
    for (const auto& [callsign, edges] : state->routes) {
      if (edges.empty()) continue;
      if (at == kept.routes.size() || kept.routes[at].callsign != callsign || kept.routes[at].edges != edges)
        return false;
      ++at;
    }
  }
  return at == kept.routes.size();
}

}  // namespace

bool LaySessionRoutes(KeptAirport& kept, const FtgServerState* state, std::uint64_t revision) {
  if (kept.routesLaid && kept.routesRevision == revision) return false;
  kept.routesRevision = revision;
  // A session's handoff or stop changed, not the routes: they stay as laid.
  if (kept.routesLaid && SameRoutes(kept, state)) return true;
  // The old routes are set aside with their callsign lookup, whose values are positions in this
  // vector; both members are cleared after the move before they are filled again.
  std::vector<KeptRoute> before = std::move(kept.routes);
  const std::unordered_map<std::string, std::uint32_t> beforeAt = std::move(kept.routeAt);
  kept.routes.clear();
  kept.routeAt.clear();
  kept.posed.clear();
  kept.piecesBySlot.assign(kept.slotOf.size(), {});
  if (state) {
    kept.routes.reserve(state->routes.size());
    for (const auto& [callsign, edges] : state->routes) {
      if (edges.empty()) continue;
      const auto old = beforeAt.find(callsign);
      // Moving the old entry over keeps its chain, position and facts, which hold only as long as
      // the edges are the same.
      if (old != beforeAt.end() && before[old->second].edges == edges) {
        kept.routes.push_back(std::move(before[old->second]));
      } else {
        KeptRoute route;
        route.callsign = callsign;
        route.edges = edges;
        route.chain = ChainSessionRoute(kept.index, edges);
        kept.routes.push_back(std::move(route));
      }
      const auto at = static_cast<std::uint32_t>(kept.routes.size() - 1);
      kept.routeAt.emplace(callsign, at);
      const std::vector<RoutePiece>& pieces = kept.routes.back().chain.pieces;
      for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
        // A piece whose edge the network lacks has no slot and is left out.
        const std::int64_t slot = kept.SlotOf(pieces[piece].edge);
        if (slot >= 0) kept.piecesBySlot[static_cast<std::size_t>(slot)].push_back({at, static_cast<std::uint32_t>(piece)});
      }
    }
  }
  kept.routesLaid = true;
  return true;
}

// Needs flags sized per slot and set for this pass, and the routes' facts worked out, as both are
// read here unchecked.
void LayRouteWindows(KeptAirport& kept) {
  for (std::size_t slot = 0; slot < kept.piecesBySlot.size(); ++slot) {
    // Windows only tell where lit greens and a shown route's line turn.
    if (!(kept.flags[slot] & (kLitEdge | kShownEdge)) || kept.piecesBySlot[slot].empty()) continue;
    // Noted so that ClearRouteWindows visits just the slots filled here and not the whole network.
    kept.windowed.push_back(static_cast<std::uint32_t>(slot));
    for (const KeptPieceAt& at : kept.piecesBySlot[slot]) {
      const KeptRoute& route = kept.routes[at.route];
      const RoutePiece& piece = route.chain.pieces[at.piece];
      const FtgDrawFacts& facts = route.facts;
      kept.windows[slot].push_back({piece.start, piece.length, facts.dead, facts.barS, facts.endS, piece.reversed});
    }
  }
}

void ClearRouteWindows(KeptAirport& kept) {
  for (const std::uint32_t slot : kept.windowed) kept.windows[slot].clear();
  kept.windowed.clear();
}
