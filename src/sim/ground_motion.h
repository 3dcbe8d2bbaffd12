// Moves a generated aircraft along its route in small time steps: it
// speeds up and slows down within its figures, slows for turns, stops at
// each hold until its clearance comes (and the crew reacts), rotates and
// climbs on take-off, descends on the glide path and brakes after
// touchdown. The result is a dense track with heading, ground speed and
// altitude at every point, which the host samples like any other track.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/aircraft_performance.h"
#include "sim/local_frame.h"
#include "sim/route.h"
#include "sim/rng.h"
#include "sim/track.h"

// Clearance times per kind (scenario seconds, in time order).
using ClearanceTimes = std::array<std::vector<double>, kClearanceKinds>;

// A new departure runway from time `t` on.
struct RunwayChange {
  double t = 0;
  std::string runway;
};

// A new route for a runway change, given the route flown and the distance
// along it; nothing to keep the route.
using Replanner = std::function<std::optional<Route>(const Route& route, double s, const std::string& runway)>;

struct FlightTimeline {
  std::vector<TrackPoint> track;                          // every point gives alt, hdg and gs
  std::vector<std::pair<double, std::string>> marks;      // ground states the route sets, with their times
  double end = 0;              // when the aircraft reached the route's end (or the horizon)
  bool endsAirborne = false;   // it climbed away at `end`
  // It stopped at `waitsFrom` for a clearance of this kind that does not
  // come before the horizon.
  std::optional<Clearance> waitsFor;
  double waitsFrom = 0;
};

struct FlightSetup {
  double start = 0;         // scenario seconds at the route's start
  double horizon = 0;       // no need to move it beyond this time
  double elevationFt = 0;   // of the airport
  LocalFrame frame;
};

FlightTimeline FlyRoute(Route route, const Performance& performance, const FlightSetup& setup,
                        const ClearanceTimes& clearances, const std::vector<RunwayChange>& changes,
                        const Replanner& replan, Rng& rng);

// Integration step of FlyRoute, seconds.
inline constexpr double kMotionStep = 0.1;
// A departure's track ends this far above the airport.
inline constexpr double kClimbOutHeightFt = 1500;
// The glide path.
inline constexpr double kGlidePathDeg = 3.0;
