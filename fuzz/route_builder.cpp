// The route builder on any taxi network the worker would keep: a standard
// route through its first nodes laid for an aircraft beside them (path, join
// node, holding points with a stop bar at every hold node), the join
// candidates to its join node, and the preview composed with each candidate
// and each hold. Nothing may throw or hang, the offer keeps its limits and
// order, the holds their reach and order, and a preview holds only edges of
// the network.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "ftg/network/join_routes.h"
#include "ftg/network/route_holds.h"
#include "ftg/network/std_route_composition.h"
#include "fuzz_input.h"
#include "service/taxi_network_reader.h"
#include "util/outside_json.h"

namespace {

void CheckOffer(const std::vector<FtgJoinRoute>& routes) {
  FuzzCheck(routes.size() <= static_cast<std::size_t>(kJoinRouteCount));
  for (std::size_t i = 1; i < routes.size(); ++i) FuzzCheck(!(routes[i].lengthM < routes[i - 1].lengthM));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const nlohmann::json document = ParseOutsideJson(FuzzText(data, size));
  if (document.is_discarded()) return 0;
  TaxiNetwork network;
  TaxiNetworkCleanup cleanup;
  try {
    network = ReadTaxiNetwork(document, 0, cleanup);
  } catch (const nlohmann::json::exception&) {
    return 0;
  }
  if (network.edges.empty()) return 0;

  std::unordered_set<std::int32_t> ids;
  std::vector<std::string> routeNodes;
  for (const TaxiEdge& edge : network.edges) {
    ids.insert(edge.id);
    if (routeNodes.size() < 3) routeNodes.push_back(edge.b);
  }
  RunwayGeometry runway;
  runway.name = "09/27";
  runway.a = network.edges.front().points.front();
  runway.b = {runway.a.lat + 0.01, runway.a.lon + 0.02};
  const std::vector<RunwayGeometry> runways{runway};

  std::vector<std::string> holdNodes(network.holdNodes.begin(), network.holdNodes.end());
  std::sort(holdNodes.begin(), holdNodes.end());
  std::vector<StopBar> bars;
  for (const std::string& hold : holdNodes) {
    const auto at = network.nodes.find(hold);
    if (at == network.nodes.end()) continue;
    StopBar bar;
    bar.airport = "FUZZ";
    bar.id = "B" + std::to_string(bars.size());
    bar.runways = {bars.size() % 2 ? "27" : "09/27"};
    bar.nodes = {at->second, {at->second.lat + 0.00005, at->second.lon}};
    bars.push_back(bar);
  }

  const TaxiGraph graph = MarkRunwayEdges(network, runways);
  const TaxiNetworkIndex index = IndexTaxiNetwork(network);
  const LatLon& first = network.edges.front().points.front();
  for (const char* dir : {"dep", "arr"}) {
    FtgStandardRoute route;
    route.id = 1;
    route.name = "FUZZ";
    route.dir = dir;
    route.rwys = {"09"};
    route.endkind = "cap";
    route.hasCap = true;
    route.cap = {first.lat + 0.0002, first.lon};
    route.nodes = routeNodes;
    for (const LatLon& aircraft : {first, LatLon{first.lat - 0.0003, first.lon + 0.0004}}) {
      FtgRouteBuildState build =
          LayStdRoute(network, runways, bars, "FUZZ", "FUZZ1", route, aircraft, &graph, &index);
      for (std::size_t i = 1; i < build.holdCandidates.size(); ++i)
        FuzzCheck(!(build.holdCandidates[i].along < build.holdCandidates[i - 1].along));
      for (const FtgHoldCandidate& hold : build.holdCandidates) FuzzCheck(hold.distance <= 500.0);
      ChooseHolds(build, &route);

      const std::vector<FtgJoinRoute> candidates = BuildRouteFromAircraft(
          network, runways, aircraft, 45.0, routeNodes.front(), build.JoinNode(), kJoinRouteCount, &graph, &index);
      CheckOffer(candidates);
      std::unordered_set<std::int32_t> known = ids;
      for (const FtgJoinRoute& candidate : candidates) known.insert(candidate.edges.begin(), candidate.edges.end());
      const std::int32_t holds = static_cast<std::int32_t>(std::min<std::size_t>(build.holds.size(), 4));
      for (std::int32_t hold = -1; hold < holds; ++hold) {
        build.holdIndex = hold;
        for (std::int32_t picked = 0; picked <= static_cast<std::int32_t>(candidates.size()); ++picked) {
          const StdRouteComposition composition =
              ComposeStdRoute(network, runways, build, route, candidates, picked, &aircraft, &index);
          for (const std::int32_t id : composition.edges) FuzzCheck(known.count(id) > 0);
        }
      }
    }
  }
  return 0;
}
