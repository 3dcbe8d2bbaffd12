// A sample airport as the route builder sees it: its taxi network, runways,
// stop bars and standard routes read from data/airports/<ICAO>, and a few
// helpers to walk a route over its network.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "network_fixture.h"
#include "service/airport_map_document.h"
#include "service/standard_routes_reader.h"
#include "state/standard_routes.h"

namespace ftgtest {

inline nlohmann::json ReadSampleJson(const std::string& airport, const std::string& file) {
  std::ifstream in(DataFile(airport, file));
  if (!in) throw std::runtime_error("no " + file + " for " + airport);
  return nlohmann::json::parse(in);
}

// The airport's stdroutes.json as the service worker reads it.
inline FtgStandardRouteSet SampleStandardRoutes(const std::string& airport) {
  std::ifstream in(DataFile(airport, "stdroutes.json"));
  if (!in) throw std::runtime_error("no stdroutes.json for " + airport);
  std::stringstream text;
  text << in.rdbuf();
  FtgStandardRouteSet set;
  ReadStandardRoutes(text.str(), "", set);
  set.fetched = true;
  return set;
}

struct SampleAirport {
  std::string icao;
  TaxiNetwork network;
  std::vector<RunwayGeometry> runways;
  std::vector<StopBar> bars;
  FtgStandardRouteSet routes;

  const TaxiEdge& Edge(std::int32_t id) const {
    for (const TaxiEdge& edge : network.edges) {
      if (edge.id == id) return edge;
    }
    throw std::runtime_error("no edge " + std::to_string(id));
  }
  const FtgStandardRoute& Route(const std::string& name) const {
    for (const FtgStandardRoute& route : routes.routes) {
      if (route.name == name) return route;
    }
    throw std::runtime_error("no route " + name);
  }
  // A gate of sector.json: position and heading.
  struct Gate {
    LatLon position;
    double heading = 0.0;
    std::string node;
  };
  Gate GateNamed(const std::string& name) const {
    const nlohmann::json sector = ReadSampleJson(icao, "sector.json");
    for (const nlohmann::json& gate : sector.at("gates")) {
      if (gate.value("name", "") == name)
        return {{gate.at("lat").get<double>(), gate.at("lon").get<double>()}, gate.value("heading", 0.0),
                gate.value("node", "")};
    }
    throw std::runtime_error("no gate " + name);
  }
};

inline SampleAirport LoadSampleAirport(const std::string& icao) {
  SampleAirport sample;
  sample.icao = icao;
  sample.network = SampleNetwork(icao);
  sample.runways = SampleRunways(icao);
  AirportMapPass pass;
  ReadAirportMapDocument(pass, ReadSampleJson(icao, "holds.json"), icao);
  sample.bars = std::move(pass.bars);
  sample.routes = SampleStandardRoutes(icao);
  return sample;
}

// Walks the route from `start`: each edge must leave the node reached so
// far. The node the walk ends at, or nothing when an edge does not continue
// the walk (`broken` then says where).
inline std::optional<std::string> WalkRoute(const TaxiNetwork& network, const std::vector<std::int32_t>& edges,
                                            const std::string& start, std::string* broken = nullptr) {
  std::unordered_map<std::int32_t, const TaxiEdge*> byId;
  for (const TaxiEdge& edge : network.edges) byId[edge.id] = &edge;
  std::string at = start;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const auto edge = byId.find(edges[i]);
    if (edge == byId.end() || (edge->second->a != at && edge->second->b != at)) {
      if (broken) *broken = "edge " + std::to_string(i) + " (" + std::to_string(edges[i]) + ") does not leave " + at;
      return std::nullopt;
    }
    at = edge->second->a == at ? edge->second->b : edge->second->a;
  }
  return at;
}

// Walks the route from whichever end of its first edge lets it chain to the
// end.
inline std::optional<std::string> WalkRouteFromEitherEnd(const TaxiNetwork& network,
                                                         const std::vector<std::int32_t>& edges,
                                                         std::string* start = nullptr) {
  if (edges.empty()) return std::nullopt;
  for (const TaxiEdge& edge : network.edges) {
    if (edge.id != edges.front()) continue;
    for (const std::string& end : {edge.a, edge.b}) {
      if (auto last = WalkRoute(network, edges, end)) {
        if (start) *start = end;
        return last;
      }
    }
  }
  return std::nullopt;
}

}  // namespace ftgtest
