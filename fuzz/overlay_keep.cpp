// The FTG overlay's keep on what the service sends: a taxi network and an
// FTG state as the worker reads them, then the same state on a second
// network (a republication, whose ids need not be the first one's). For
// each network the keep is laid, every route, green and scenery edge of the
// state is flagged, every session route laid and chained and its windows laid on
// the edges it names, and every windowed edge classed as a pass draws it. The input is
// one JSON object: {"network": ..., "state": ..., "republished": ...,
// "aircraft": [lat, lon]}; a network the reader refuses counts as the empty
// one the worker keeps then. Whatever ids the state names, nothing may index
// past the keep's tables and every slot must name an edge with that id.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ftg/views/overlay_keep.h"
#include "ftg/views/route_overlay.h"
#include "fuzz_input.h"
#include "service/ftg_state_reader.h"
#include "service/taxi_network_reader.h"
#include "util/outside_json.h"

namespace {

using nlohmann::json;

TaxiNetwork ReadNetwork(const json& document) {
  TaxiNetworkCleanup cleanup;
  try {
    return ReadTaxiNetwork(document, 1, cleanup);
  } catch (const json::exception&) {
    return TaxiNetwork{};
  }
}

void CheckSlot(const KeptAirport& kept, const TaxiNetwork& network, std::int32_t id) {
  const std::int64_t slot = kept.SlotOf(id);
  FuzzCheck(slot >= -1);
  if (slot < 0) return;
  FuzzCheck(static_cast<std::uint64_t>(slot) < network.edges.size());
  FuzzCheck(network.edges[static_cast<std::size_t>(slot)].id == id);
  FuzzCheck(kept.slotOf[static_cast<std::size_t>(slot)] == static_cast<std::uint32_t>(slot));
}

void CheckClasses(const KeptAirport& kept, std::size_t position, const std::vector<EdgeWindow>& windows) {
  const std::size_t count = kept.first[position + 1] - kept.first[position];
  if (count < 2) return;
  std::vector<EdgeRunPoint> points;
  ClassEdgePoints(kept.along.data() + kept.first[position], count, windows, points);
  FuzzCheck(points.size() >= count);
  std::vector<GreenClass> classes;
  for (const EdgeRunPoint& point : points) {
    FuzzCheck(point.own < count);
    FuzzCheck(point.t >= 0.0 && point.t < 1.0);
    FuzzCheck(point.t == 0.0 || point.own + 1 < count);
    classes.push_back(point.kind);
  }
  std::vector<GreenRun> runs;
  SplitGreenRuns(classes, runs);
  for (const GreenRun& run : runs) FuzzCheck(run.first < run.last && run.last < points.size());
}

// One pass of the overlay's computations over the state on `network`.
void Pass(OverlayKeep& keep, const TaxiNetwork& network, const FtgServerState& state, const LatLon& aircraft) {
  KeptAirport& kept = KeptFor(keep, "FUZZ", network);
  FuzzCheck(kept.slotOf.size() == network.edges.size());
  FuzzCheck(kept.first.size() == network.edges.size() + 1);
  FuzzCheck(kept.windows.size() == network.edges.size());
  for (std::size_t i = 0; i < network.edges.size(); ++i) {
    FuzzCheck(kept.slotOf[i] < network.edges.size());
    FuzzCheck(network.edges[kept.slotOf[i]].id == network.edges[i].id);
  }

  kept.flags.assign(kept.slotOf.size(), 0);
  for (const auto& [callsign, route] : state.routes) {
    for (const std::int32_t id : route) CheckSlot(kept, network, id);
    kept.FlagAll(route, kShownEdge);
  }
  for (const std::int32_t id : state.greens) CheckSlot(kept, network, id);
  kept.FlagAll(state.greens, kLitEdge);
  for (const auto& [key, ids] : network.na) kept.FlagAll(ids, kMarkedEdge);

  // The session routes laid as a screen's pass lays them (a new copy of the
  // state each time), each with the facts a pass works out from where the
  // aircraft stands and where the greens end.
  static std::uint64_t revision = 0;
  LaySessionRoutes(kept, &state, ++revision);
  FuzzCheck(kept.piecesBySlot.size() == network.edges.size());
  for (KeptRoute& r : kept.routes) {
    FuzzCheck(!r.edges.empty() && r.chain.pieces.size() <= r.edges.size());
    for (const RoutePiece& piece : r.chain.pieces) CheckSlot(kept, network, piece.edge);
    r.progress = LocateOnRoute(r.chain.points, aircraft);
    const auto end = state.ends.find(r.callsign);
    r.facts.dead = DeadAlong(r.progress, 30.0);
    r.facts.barS = r.progress.along + 40.0;
    r.facts.endS = end != state.ends.end() && end->second > 0.0 ? end->second : kNoMetres;
  }
  for (const std::vector<KeptPieceAt>& pieces : kept.piecesBySlot) {
    for (const KeptPieceAt& at : pieces) {
      FuzzCheck(at.route < kept.routes.size());
      FuzzCheck(at.piece < kept.routes[at.route].chain.pieces.size());
    }
  }
  LayRouteWindows(kept);
  for (const std::uint32_t slot : kept.windowed) {
    FuzzCheck(slot < network.edges.size());
    CheckClasses(kept, slot, kept.windows[slot]);
  }
  ClearRouteWindows(kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json document = ParseOutsideJson(FuzzText(data, size));
  if (document.is_discarded() || !document.is_object()) return 0;
  FtgServerState state;
  try {
    state = ParseFtgState(document.value("state", json::object()));
  } catch (const json::exception&) {
    return 0;
  }
  LatLon aircraft{43.12, -77.67};
  const auto at = document.find("aircraft");
  if (at != document.end() && at->is_array() && at->size() == 2 && (*at)[0].is_number() && (*at)[1].is_number()) {
    // A position the host reports: on the earth.
    const LatLon given{(*at)[0].get<double>(), (*at)[1].get<double>()};
    if (std::fabs(given.lat) <= 90.0 && std::fabs(given.lon) <= 180.0) aircraft = given;
  }
  OverlayKeep keep;
  Pass(keep, ReadNetwork(document.value("network", json::object())), state, aircraft);
  if (document.contains("republished")) Pass(keep, ReadNetwork(document["republished"]), state, aircraft);
  return 0;
}
