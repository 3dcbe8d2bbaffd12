// Small taxi networks for the route tests, laid out in metres east and north
// of a point near 50 N, and the sample airports' networks as the service
// worker reads them.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ftg/network/taxi_graph.h"
#include "service/taxi_network_reader.h"
#include "state/records.h"
#include "state/taxi_network.h"
#include "support/test_paths.h"

namespace ftgtest {

inline constexpr LatLon kOrigin{50.0, 8.0};

// The point `east` and `north` metres from kOrigin, in the route metric with
// the cosine taken at kOrigin.
inline LatLon At(double east, double north) {
  const double cosine = std::cos(kOrigin.lat * 3.141592653589793 / 180.0);
  return {kOrigin.lat + north / 111320.0, kOrigin.lon + east / (111320.0 * cosine)};
}

struct EdgeOptions {
  bool rwy = false;
  bool cseg = false;
  std::vector<std::pair<double, double>> shape;  // east, north
  std::string name;
};

class NetworkBuilder {
 public:
  NetworkBuilder() {
    network_.available = true;
    network_.pubRev = "p1";
  }
  NetworkBuilder& Node(const std::string& id, double east, double north) { return NodeAt(id, At(east, north)); }
  NetworkBuilder& NodeAt(const std::string& id, const LatLon& position) {
    network_.nodes[id] = position;
    return *this;
  }
  NetworkBuilder& Edge(std::int32_t id, const std::string& a, const std::string& b, EdgeOptions options = {}) {
    TaxiEdge edge;
    edge.id = id;
    edge.a = a;
    edge.b = b;
    edge.name = options.name;
    edge.rwy = options.rwy;
    edge.cseg = options.cseg;
    edge.points.push_back(network_.nodes.at(a));
    for (const auto& [east, north] : options.shape) edge.points.push_back(At(east, north));
    edge.points.push_back(network_.nodes.at(b));
    network_.edges.push_back(std::move(edge));
    return *this;
  }
  const TaxiNetwork& network() const { return network_; }
  TaxiNetwork Build() const { return network_; }

 private:
  TaxiNetwork network_;
};

// A runway of 45 m width between two points given in metres.
inline RunwayGeometry Runway(double east0, double north0, double east1, double north1, double width = 45.0) {
  RunwayGeometry runway;
  runway.icao = "TEST";
  runway.name = "09/27";
  runway.a = At(east0, north0);
  runway.b = At(east1, north1);
  runway.width = width;
  return runway;
}

// A graph with exactly these links, each given once per direction as listed:
// {from, to, edge id, cost, runway}. Nodes numbered in byte order.
using LinkSpec = std::tuple<std::string, std::string, std::int32_t, double, bool>;
inline TaxiGraph GraphOf(const std::vector<LinkSpec>& specs) {
  TaxiGraph graph;
  for (const auto& [from, to, id, cost, runway] : specs) {
    graph.nodeIds.push_back(from);
    graph.nodeIds.push_back(to);
  }
  std::sort(graph.nodeIds.begin(), graph.nodeIds.end());
  graph.nodeIds.erase(std::unique(graph.nodeIds.begin(), graph.nodeIds.end()), graph.nodeIds.end());
  for (std::size_t n = 0; n < graph.nodeIds.size(); ++n) graph.numberOf[graph.nodeIds[n]] = static_cast<std::int32_t>(n);
  std::vector<std::vector<TaxiLink>> perNode(graph.nodeIds.size());
  for (const auto& [from, to, id, cost, runway] : specs) {
    perNode[graph.numberOf.at(from)].push_back(TaxiLink{graph.numberOf.at(to), id, cost, runway});
  }
  graph.firstLink.push_back(0);
  for (const auto& links : perNode) {
    graph.links.insert(graph.links.end(), links.begin(), links.end());
    graph.firstLink.push_back(static_cast<std::uint32_t>(graph.links.size()));
  }
  return graph;
}

// Both directions of each undirected link.
inline std::vector<LinkSpec> BothWays(const std::vector<LinkSpec>& specs) {
  std::vector<LinkSpec> both;
  for (const auto& [from, to, id, cost, runway] : specs) {
    both.emplace_back(from, to, id, cost, runway);
    both.emplace_back(to, from, id, cost, runway);
  }
  return both;
}

inline std::string DataFile(const std::string& airport, const std::string& file) {
  return std::string(VARNOKE_SOURCE_DIR) + "/data/airports/" + airport + "/" + file;
}

// The airport's taxinet.json as the worker reads it.
inline TaxiNetwork SampleNetwork(const std::string& airport) {
  std::ifstream in(DataFile(airport, "taxinet.json"));
  if (!in) throw std::runtime_error("no taxinet.json for " + airport);
  std::stringstream text;
  text << in.rdbuf();
  TaxiNetworkCleanup cleanup;
  return ReadTaxiNetwork(nlohmann::json::parse(text.str()), 0, cleanup);
}

// The airport's runways from runways.json.
inline std::vector<RunwayGeometry> SampleRunways(const std::string& airport) {
  std::ifstream in(DataFile(airport, "runways.json"));
  if (!in) throw std::runtime_error("no runways.json for " + airport);
  const nlohmann::json document = nlohmann::json::parse(in);
  std::vector<RunwayGeometry> runways;
  for (const nlohmann::json& entry : document.at("runways")) {
    RunwayGeometry runway;
    runway.icao = airport;
    runway.name = entry.value("name", "");
    runway.a = {entry.at("a")[0].get<double>(), entry.at("a")[1].get<double>()};
    runway.b = {entry.at("b")[0].get<double>(), entry.at("b")[1].get<double>()};
    runway.width = entry.value("width", 45.0);
    runways.push_back(runway);
  }
  return runways;
}

}  // namespace ftgtest
