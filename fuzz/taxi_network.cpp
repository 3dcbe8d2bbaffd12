// The taxi-network reply ("/api/ftg/<ICAO>/net") as the worker reads it, and
// the route operations that then run on what it kept: the graph with a
// runway, the snaps with and without the network's index (which must agree),
// runway-free paths from the first nodes, the path through the first nodes,
// route chaining and junction curves. Nothing may throw but the reader's
// refusal of a bad payload, and what the reader keeps must hold the
// network's invariants: every point on the earth among them.
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "ftg/network/network_snapping.h"
#include "ftg/network/route_geometry.h"
#include "ftg/network/shortest_paths.h"
#include "ftg/network/taxi_graph.h"
#include "fuzz_input.h"
#include "service/taxi_network_reader.h"
#include "util/outside_json.h"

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

  std::unordered_set<std::int32_t> ids;
  std::vector<std::string> firstNodes;
  for (const TaxiEdge& edge : network.edges) {
    FuzzCheck(edge.id >= 0 && ids.insert(edge.id).second);
    FuzzCheck(network.nodes.count(edge.a) && network.nodes.count(edge.b) && edge.points.size() >= 2);
    FuzzCheck(edge.points.front() == network.nodes.at(edge.a) && edge.points.back() == network.nodes.at(edge.b));
    for (const LatLon& point : edge.points) {
      FuzzCheck(std::isfinite(point.lat) && std::isfinite(point.lon) && std::fabs(point.lat) <= 90.0 &&
                std::fabs(point.lon) <= 180.0);
    }
    if (firstNodes.size() < 4) firstNodes.push_back(edge.a);
  }
  FuzzCheck(!cleanup.Any() || !cleanup.Describe().empty());

  // A runway through the first node, if any.
  std::vector<RunwayGeometry> runways;
  if (!network.edges.empty()) {
    RunwayGeometry runway;
    runway.a = network.edges.front().points.front();
    runway.b = {runway.a.lat + 0.02, runway.a.lon + 0.01};
    runways.push_back(runway);
  }
  const TaxiGraph graph = MarkRunwayEdges(network, runways);
  const TaxiNetworkIndex index = IndexTaxiNetwork(network);
  std::vector<std::int32_t> route;
  for (const std::string& from : firstNodes) {
    const LatLon& at = network.nodes.at(from);
    for (const LatLon& position : {at, LatLon{at.lat + 0.0003, at.lon - 0.0002}}) {
      FuzzCheck(NearestNetworkEdge(network, runways, position) == NearestNetworkEdge(network, runways, position, &index));
      std::string plain;
      std::string indexed;
      FuzzCheck(SnapToTaxiNetwork(network, runways, position, plain) ==
                SnapToTaxiNetwork(network, runways, position, indexed, &index));
      FuzzCheck(plain == indexed);
    }
    std::string message;
    const std::vector<std::int32_t> path = FindRunwayFreePath(network, runways, from, firstNodes.back(), message, &graph);
    FuzzCheck(path.size() <= graph.NodeCount());
    route.insert(route.end(), path.begin(), path.end());
    TaxiSearchTables tables;
    ShortestPathOnNetwork(tables, graph, {{from, 0.0, 1}}, true);
  }
  FindTaxiPath(network, runways, firstNodes, &graph);
  ChainRouteEdges(network, route);
  if (!firstNodes.empty()) ApplyJunctionCurves(network, route, firstNodes.front());
  return 0;
}
