// The way a generated aircraft goes, as one line from where it appears to
// where it ends: the line, what it does along each stretch of it (pushes
// back, taxis, lines up, takes off, approaches, rolls out, parks), where it
// holds for a clearance and where its ground state changes. Distances are
// metres along the line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sim/movement.h"
#include "sim/path_line.h"
#include "sim/taxi_graph.h"

enum class Phase { kPush, kTaxi, kLineUp, kTakeOff, kApproach, kRollOut, kPark };

// On the ground and steered along the line: turns and holds slow it.
inline bool OnTheGround(Phase phase) { return phase != Phase::kTakeOff && phase != Phase::kApproach; }

struct RouteSection {
  Phase phase = Phase::kTaxi;
  double start = 0;  // runs to the next section's start, the last to the end
};

struct RouteStop {
  double s = 0;
  Clearance clearance = Clearance::kTaxi;
};

// Where the flight plan's ground state changes by itself (touchdown, runway
// vacated).
struct RouteMark {
  double s = 0;
  std::string groundState;
};

struct Route {
  PathLine line;
  std::vector<RouteSection> sections;  // the first starts at 0
  std::vector<RouteStop> stops;        // in order along the line
  std::vector<RouteMark> marks;        // in order along the line
  // The network's nodes the line passes, with their distance along it.
  std::vector<std::pair<double, std::size_t>> nodes;
  TaxiGraph graph;  // the network the nodes belong to (with the route's own attachments)

  std::string runway;         // the runway end the route takes off from or lands on
  double initialSpeed = 0;    // metres per second at the start (arrivals fly in)
  bool endsAirborne = false;  // a departure: the route ends in the climb
  double pushHeadingFrom = 0; // the heading at the stand, for a push-back
  double pushHeadingTo = 0;   // the heading at its end, lined up with the taxiway
  double touchdown = -1;      // arrivals: where the wheels meet the runway
  double rollOutDecel = 0;    // arrivals: braking after touchdown, when harder than the aircraft's own
  double lineUpHold = -1;     // departures: the hold short of the departure runway

  Phase PhaseAt(double s) const;
  const RouteSection& SectionAt(double s) const;
};
