// KROC as follow-the-greens sessions see it, for the session, window and
// label tests: its taxi network and stop bars as the worker holds them, two
// routes on it with what lies along them, and aircraft placed on a route.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ftg/network/route_geometry.h"
#include "ftg/session/rolling_window.h"
#include "network_fixture.h"
#include "state/geometry.h"
#include "state/records.h"
#include "state/taxi_network.h"

namespace ftgtest {

// F2, then F south-east to the hold short of runway 28: 937 m; the CAT II/III
// bar of F-28 crosses it against its face at 829 m, F2's bar with its face
// at 57 m, and F-28 at its very end.
inline const std::vector<std::int32_t> kRouteToF28{106, 98, 97, 126, 101, 100, 103, 105, 107};
// Along F from its west end: 1014 m that cross no stop bar.
inline const std::vector<std::int32_t> kRouteAlongF{99, 101, 126, 97, 56, 57, 122, 78};

// KROC's stop bars from holds.json, as the map reader keeps the fields the
// window reads; every bar lit unless `lit` is false.
inline std::vector<StopBar> KrocBars(bool lit = true) {
  std::ifstream in(DataFile("KROC", "holds.json"));
  const nlohmann::json document = nlohmann::json::parse(in);
  std::vector<StopBar> bars;
  for (const nlohmann::json& entry : document.at("holds")) {
    StopBar bar;
    bar.airport = "KROC";
    bar.id = entry.at("id");
    bar.name = entry.value("name", bar.id);
    for (const nlohmann::json& node : entry.at("nodes")) bar.nodes.push_back({node[0], node[1]});
    bar.face = entry.value("face", 0.0);
    bar.bidi = entry.value("bidi", false);
    bar.on = lit;
    bars.push_back(bar);
  }
  return bars;
}

inline const TaxiNetwork& KrocNetwork() {
  static const TaxiNetwork network = SampleNetwork("KROC");
  return network;
}

inline RouteLine KrocLine(const std::vector<std::int32_t>& edges) {
  return MakeRouteLine(ChainRouteEdges(KrocNetwork(), edges));
}

// The point `along` metres down the route, moved `aside` metres to its left.
inline LatLon OnRoute(const RouteLine& line, double along, double aside = 0.0) {
  LatLon point;
  double bearing = 0.0;  // radians clockwise from north
  PointAlongPath(line.points, along, point, &bearing);
  const double east = -std::cos(bearing) * aside;
  const double north = std::sin(bearing) * aside;
  const double cosine = std::cos(point.lat * 3.14159265358979 / 180.0);
  return {point.lat + north / 111320.0, point.lon + east / (111320.0 * cosine)};
}

}  // namespace ftgtest
