// A small airport for the route builder's rules: one standard route along
// taxiway A with two holds off it, and a stand south of it with two ways to
// the route.
#pragma once

#include <utility>

#include "network_fixture.h"
#include "sample_airport.h"
#include "state/records.h"
#include "state/standard_routes.h"

namespace ftgtest {

// TEST: the route R1 runs P0-P1-P2-P3 east along taxiway A; the hold H1 lies
// 60 m north of P2 on A1 (bar B1, runway 09) and H3 80 m north of P3 on A3
// (bar B3, runway 09); N1 lies north of H1 on N. South of the route: V1 below P1 (B), V2 below P2 (C),
// V1-V2 (D), and the stand G west of V1 (E).
inline SampleAirport SmallAirport() {
  NetworkBuilder builder;
  builder.Node("P0", 0, 0).Node("P1", 100, 0).Node("P2", 200, 0).Node("P3", 300, 0);
  builder.Edge(1, "P0", "P1", {.name = "A"}).Edge(2, "P1", "P2", {.name = "A"}).Edge(3, "P2", "P3", {.name = "A"});
  builder.Node("H1", 200, 60).Edge(11, "P2", "H1", {.name = "A1"});
  builder.Node("H3", 300, 80).Edge(13, "P3", "H3", {.name = "A3"});
  builder.Node("N1", 200, 150).Edge(31, "N1", "H1", {.name = "N"});
  builder.Node("V1", 100, -100).Node("V2", 200, -100).Node("G", 0, -100);
  builder.Edge(21, "P1", "V1", {.name = "B"}).Edge(22, "P2", "V2", {.name = "C"});
  builder.Edge(23, "V1", "V2", {.name = "D"}).Edge(24, "G", "V1", {.name = "E"});
  SampleAirport airport;
  airport.icao = "TEST";
  airport.network = builder.Build();
  airport.network.holdNodes = {"H1", "H3"};
  for (const auto& [id, node] : {std::pair{"B1", "H1"}, std::pair{"B3", "H3"}}) {
    StopBar bar;
    bar.airport = "TEST";
    bar.id = id;
    bar.runways = {"09/27"};
    const LatLon at = airport.network.nodes.at(node);
    bar.nodes = {{at.lat, at.lon - 0.0001}, at, {at.lat, at.lon + 0.0001}};
    airport.bars.push_back(bar);
  }
  FtgStandardRoute route;
  route.id = 1;
  route.name = "R1";
  route.dir = "dep";
  route.rwys = {"09"};
  route.nodes = {"P0", "P3"};
  airport.routes.pubRev = airport.network.pubRev;
  airport.routes.fetched = true;
  airport.routes.routes = {route};
  return airport;
}

}  // namespace ftgtest
