// What generated traffic needs of one airport: its taxi network, runways and
// gates in one local frame around the airport's reference point.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/local_frame.h"
#include "sim/sector.h"
#include "sim/taxi_graph.h"

// One runway end seen from the aircraft using it: from `start` (its end)
// along `dir` towards the opposite end.
struct RunwayDirection {
  std::string designator;
  std::string runway;  // the runway's name, "04/22"
  Vec2 start;
  Vec2 dir;                // unit
  double length = 0;       // end to end
  double threshold = 0;    // the landing threshold's distance from `start`
  double halfWidth = 0;

  Vec2 At(double along) const { return start + dir * along; }
  double AlongOf(Vec2 p) const { return Dot(p - start, dir); }
  double OffsetOf(Vec2 p) const { return Cross(dir, p - start); }
};

struct AirportGround {
  std::string icao;
  double elevationFt = 0;
  LocalFrame frame;
  TaxiGraph graph;
  std::vector<RunwayDirection> directions;  // both ends of every runway
  std::vector<SectorGate> gates;
  std::vector<std::string> notes;  // what of the taxi network was left out, and why

  // The direction that takes off or lands on `designator`, or nothing.
  const RunwayDirection* Direction(const std::string& designator) const;
  // The runway (one of its directions) whose strip holds `p`: within half its
  // width and `margin` of the centreline, between its ends give or take
  // `margin`.
  const RunwayDirection* RunwayAt(Vec2 p, double margin) const;
  const SectorGate* Gate(const std::string& name) const;
};

// The airport `icao` of `sector` with the taxi network `taxinet`. Throws
// InputError for a network it cannot read; what it reads but leaves out is
// in `notes`.
AirportGround BuildAirportGround(const Sector& sector, const std::string& icao, const nlohmann::json& taxinet);
