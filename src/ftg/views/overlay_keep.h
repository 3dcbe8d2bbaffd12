// What a screen keeps of the follow-the-greens overlay between passes: per
// airport what follows from its network's geometry alone (edge slots, the
// edges' points as shared places), the session routes chained on it and the
// pass's working buffers, and the copy of the service's FTG state the
// passes draw from. Whatever ids a route or the greens name, only those the
// network has reach a slot. Pure; host thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ftg/views/route_overlay.h"
#include "platform/gdi/wintypes.h"
#include "state/ftg_state.h"
#include "state/records.h"
#include "state/taxi_network.h"

// One session route as a pass chained it, with what was worked out from the
// aircraft's position and the greens' end; the next pass that finds the same
// route, position and end takes them as they are.
struct KeptRoute {
  std::string callsign;
  std::vector<std::int32_t> edges;  // the route these were made from
  ChainedRoute chain;
  std::optional<LatLon> start;  // where a route of one piece was chained from
  // The aircraft's position (hasPose false: not on the radar) and where it
  // put the aircraft on the route.
  bool located = false;
  bool hasPose = false;
  LatLon pose;
  RouteProgress progress;
  // The facts of the "ftg draw" line last logged (or found unchanged): with
  // the taxied limit, red bar and greens' end its windows take.
  bool logged = false;
  FtgDrawFacts facts;
  // The greens-end point for tickEndS, when PointAlongPath found one.
  bool tickKnown = false;
  double tickEndS = 0.0;
  bool tickFound = false;
  LatLon tickAt;
  double tickBearing = 0.0;
};

// A piece of a kept route: the route's position and the piece's.
struct KeptPieceAt {
  std::uint32_t route = 0;
  std::uint32_t piece = 0;
};

// Edge flags of one pass, per slot.
enum EdgeFlag : std::uint8_t {
  kShownEdge = 1,
  kMineEdge = 2,
  kDraftEdge = 4,
  kStoppedEdge = 8,
  kLitEdge = 16,
  kMarkedEdge = 32,
};

// What a screen keeps of one airport's network between passes: what follows
// from its geometry alone, the session routes chained on it, and the pass's
// working buffers (kept for their capacity).
struct KeptAirport {
  std::uint64_t shape = 0;  // NetworkShape of the network all this was made from
  // Where that network's edges lie: the index points at them, so a copy
  // that moved them is taken anew even with the same shape.
  const TaxiEdge* edgesAt = nullptr;
  EdgeIndex index;  // id -> edge, the first of a repeated id
  // A slot per edge id (the position of the first edge with it), so per-id
  // values of a pass live in arrays; slotOf[position] for every edge. Ids
  // go to slots through a table over their range when that is compact (as
  // networks number their edges), else through a map.
  std::int64_t idBase = 0;
  std::vector<std::int32_t> slotTable;  // -1: no edge has that id
  std::unordered_map<std::int32_t, std::uint32_t> slotById;
  std::vector<std::uint32_t> slotOf;
  // Every edge's points one after the other, edge i's from first[i] up to
  // first[i + 1], as places in `places` (edges meeting at a node share its
  // place, so a refresh projects each place once), with the metres along
  // the edge's own polyline to each.
  std::vector<LatLon> places;
  std::vector<std::uint32_t> placeOf;
  std::vector<double> along;
  std::vector<std::uint32_t> first;
  // The session routes (those with an edge) of the state the passes draw
  // from, in its order, laid again from the state only when the screen's
  // copy changed; by callsign, and per slot the pieces that run over it.
  bool routesLaid = false;
  std::uint64_t routesRevision = 0;  // ScopeScreen::ftgStateRevision they were laid from
  std::vector<KeptRoute> routes;
  std::unordered_map<std::string, std::uint32_t> routeAt;
  std::vector<std::vector<KeptPieceAt>> piecesBySlot;
  // What the routes' facts were last worked out with besides the aircraft:
  // the taxied distance kept behind it and the red bars; and the routes
  // whose aircraft was on the radar then.
  double behindUsed = 0.0;
  std::vector<StopBar> redBarsUsed;
  std::vector<std::uint32_t> posed;
  // ScopeScreen::ftgStateRevision the "ftg draw" lines of ended routes
  // were last forgotten at.
  bool linesKept = false;
  std::uint64_t linesRevision = 0;

  std::vector<std::uint8_t> flags;               // per slot: EdgeFlag bits
  std::vector<std::vector<EdgeWindow>> windows;  // per slot
  std::vector<std::uint32_t> windowed;           // slots given windows in this pass
  std::vector<POINT> placePixels;  // per place, this pass
  std::vector<POINT> pixels;
  std::vector<EdgeRunPoint> runPlan;
  std::vector<POINT> runPoints;
  std::vector<GreenClass> classes;
  std::vector<GreenRun> runs;

  // The slot of an edge id, or -1 when the network has no such edge.
  std::int64_t SlotOf(std::int32_t id) const {
    if (!slotTable.empty()) {
      const std::int64_t at = std::int64_t{id} - idBase;
      return at >= 0 && at < static_cast<std::int64_t>(slotTable.size()) ? slotTable[static_cast<std::size_t>(at)] : -1;
    }
    // Signed on both arms: an unsigned one would turn -1 into a huge slot.
    const auto slot = slotById.find(id);
    return slot == slotById.end() ? std::int64_t{-1} : std::int64_t{slot->second};
  }
  void Flag(std::int32_t id, std::uint8_t flag) {
    if (const std::int64_t slot = SlotOf(id); slot >= 0) flags[static_cast<std::size_t>(slot)] |= flag;
  }
  template <typename Ids>
  void FlagAll(const Ids& ids, std::uint8_t flag) {
    for (const std::int32_t id : ids) Flag(id, flag);
  }
};

// The screen's keep: per airport its geometry and session routes.
struct OverlayKeep {
  std::unordered_map<std::string, KeptAirport> airports;
};

// The airport's kept geometry, made anew when its network changed.
KeptAirport& KeptFor(OverlayKeep& keep, const std::string& icao, const TaxiNetwork& network);

// Lays the state's session routes (those with an edge; none without a
// state) into `kept` unless they were laid from the same `revision` of the
// screen's state copy: a route whose edges are unchanged is kept with all
// that was worked out for it, the others are chained anew. True when the
// revision was another (whatever else of the state changed, the routes'
// facts are to be worked out again).
bool LaySessionRoutes(KeptAirport& kept, const FtgServerState* state, std::uint64_t revision);

// Gives every edge that the pass draws in runs (lit or on a shown route, by
// `flags`) the windows of the session routes over it: each route's taxied
// limit, red bar and greens' end as its facts hold them.
void LayRouteWindows(KeptAirport& kept);

// Empties the windows the pass laid.
void ClearRouteWindows(KeptAirport& kept);
