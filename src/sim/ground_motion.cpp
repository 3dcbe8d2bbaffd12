/*
 * Moves one aircraft along its route in fixed time steps, with distances in metres and speeds in
 * metres per second. The route is first turned into two tables: speed limits by distance, and a
 * release time for each hold. Each step of FlyRoute then records where the aircraft is, tests
 * whether the track is finished, and picks the highest speed from which it can still brake for
 * what lies ahead. When a runway change brings a new route, both tables are built again.
 */
#include "sim/ground_motion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/earth.h"

namespace {

// Infinity stays infinity when a reaction time is added and is later than any horizon, so plain
// comparisons work for a clearance that does not come.
constexpr double kNotYet = std::numeric_limits<double>::infinity();
constexpr double kFeetPerMetre = 1 / 0.3048;
// The window over which a turn's radius is judged, and the chord the heading
// is taken along.
constexpr double kTurnWindow = 6;
constexpr double kHeadingChord = 3;

struct SpeedLimit {
  double s = 0;
  double v = 0;
};

struct Dynamics {
  double maxSpeed = 0;
  double accel = 0;
  double decel = 0;
};

Dynamics DynamicsOf(Phase phase, const Performance& p) {
  switch (phase) {
    case Phase::kPush: return {p.pushSpeed, p.pushAccel, p.pushAccel};
    case Phase::kTaxi: return {p.taxiSpeed, p.taxiAccel, p.taxiDecel};
    case Phase::kLineUp: return {p.lineUpSpeed, p.taxiAccel, p.taxiDecel};
    case Phase::kPark: return {p.parkSpeed, p.taxiAccel, p.taxiDecel};
    case Phase::kRollOut: return {p.rollOutSpeed, p.taxiAccel, p.landingDecel};
    case Phase::kTakeOff: return {p.climbSpeed, p.takeoffAccel, p.taxiDecel};
    // With both rates zero the speed cannot change, so the approach is flown at the speed the
    // aircraft already has.
    case Phase::kApproach: return {p.approachSpeed, 0, 0};
  }
  return {};
}

double SectionEnd(const Route& route, std::size_t i) {
  return i + 1 < route.sections.size() ? route.sections[i + 1].start : route.line.length();
}

// Where the aircraft must go slower than its phase allows: through turns,
// judged by the heading change over kTurnWindow, and into a slower phase.
std::vector<SpeedLimit> SpeedLimits(const Route& route, const Performance& p) {
  std::vector<SpeedLimit> limits;
  for (std::size_t i = 0; i < route.sections.size(); ++i) {
    const RouteSection& section = route.sections[i];
    if (!OnTheGround(section.phase) || section.phase == Phase::kPush) continue;
    const double maxSpeed = DynamicsOf(section.phase, p).maxSpeed;
    // The limit sits at the start of the slower section so that braking begins before it;
    // otherwise the aircraft would enter at the old speed and slow down only inside.
    if (i > 0 && OnTheGround(route.sections[i - 1].phase) &&
        maxSpeed < DynamicsOf(route.sections[i - 1].phase, p).maxSpeed)
      limits.push_back({section.start, maxSpeed});
    const double end = SectionEnd(route, i);
    for (double s = section.start; s < end; s += 2) {
      // Looks back no further than the section's start, so a bend before it does not count, but
      // looks ahead into the next section.
      const double lo = std::max(section.start, s - kTurnWindow);
      const double hi = std::min(route.line.length(), s + kTurnWindow);
      // Each side needs at least 2 m of line to give a usable bearing, so the first sample of a
      // section is skipped.
      if (s - lo < 2 || hi - s < 2) continue;
      const double turn = std::abs(TurnBetween(BearingOf(route.line.PointAt(s) - route.line.PointAt(lo)),
                                               BearingOf(route.line.PointAt(hi) - route.line.PointAt(s)))) *
                          kPi / 180;
      if (turn < 0.03) continue;
      // The two chords' midpoints lie half the window apart, and radius is arc over angle: a 12 m
      // window turning 30 degrees (0.524 rad) gives 6 / 0.524, about 11.5 m.
      const double radius = (hi - lo) / 2 / turn;
      const double v = std::max(p.minTurnSpeed, std::sqrt(p.turnLateralAccel * radius));
      if (v < maxSpeed) limits.push_back({s, v});
    }
  }
  std::sort(limits.begin(), limits.end(), [](const SpeedLimit& a, const SpeedLimit& b) { return a.s < b.s; });
  return limits;
}

// When each hold lets the aircraft go: its clearance (the n-th hold of a
// kind takes the n-th clearance of that kind; a take-off clearance also
// clears the line-up) plus the crew's reaction.
std::vector<double> Releases(const Route& route, const ClearanceTimes& clearances, const Performance& p, Rng& rng) {
  std::array<std::size_t, kClearanceKinds> used{};
  std::vector<double> releases;
  for (const RouteStop& stop : route.stops) {
    const std::size_t kind = static_cast<std::size_t>(stop.clearance);
    const std::size_t n = used[kind]++;
    auto nth = [&](Clearance c) {
      const auto& times = clearances[static_cast<std::size_t>(c)];
      return n < times.size() ? times[n] : kNotYet;
    };
    double at = nth(stop.clearance);
    if (stop.clearance == Clearance::kLineUp) at = std::min(at, nth(Clearance::kTakeOff));
    // A reaction is drawn even for a hold without a clearance, so the number of draws depends only
    // on the route's stops.
    releases.push_back(at + rng.Uniform(p.reactionMin, p.reactionMax));
  }
  return releases;
}

// Exact comparison is enough here, because an aircraft held at a stop has its speed set to 0 and
// its distance left unchanged.
bool Stationary(const TrackPoint& a, const TrackPoint& b) {
  return a.groundSpeedKt == 0 && b.groundSpeedKt == 0 && a.lat == b.lat && a.lon == b.lon &&
         a.headingDeg == b.headingDeg && a.altitudeFt == b.altitudeFt;
}

}  // namespace

FlightTimeline FlyRoute(Route route, const Performance& performance, const FlightSetup& setup,
                        const ClearanceTimes& clearances, const std::vector<RunwayChange>& changes,
                        const Replanner& replan, Rng& rng) {
  FlightTimeline timeline;
  Performance p = performance;
  if (route.rollOutDecel > p.landingDecel) p.landingDecel = route.rollOutDecel;
  std::vector<SpeedLimit> limits = SpeedLimits(route, p);
  std::vector<double> releases = Releases(route, clearances, p, rng);
  std::size_t nextChange = 0;
  std::size_t nextMark = 0;
  const double glide = std::tan(kGlidePathDeg * kPi / 180);
  const double pushEnd =
      !route.sections.empty() && route.sections.front().phase == Phase::kPush ? SectionEnd(route, 0) : 0;

  double s = 0;
  double v = route.initialSpeed;
  double heading = 0;
  double liftoffAt = kNotYet;
  const long steps = static_cast<long>(std::ceil((setup.horizon - setup.start) / kMotionStep)) + 1;
  for (long k = 0; k <= std::max(steps, 0L); ++k) {
    // Worked out from the step count, since adding 0.1 again and again would let rounding errors
    // build up.
    const double t = setup.start + static_cast<double>(k) * kMotionStep;
    // Expects the changes in time order. Each is used up once due, even if the planner keeps the
    // old route.
    while (nextChange < changes.size() && changes[nextChange].t <= t + 1e-9) {
      if (std::optional<Route> next = replan ? replan(route, s, changes[nextChange].runway) : std::nullopt) {
        // Distance, speed and the count of marks passed carry over, so the new route must agree
        // with the flown one up to `s`.
        route = std::move(*next);
        limits = SpeedLimits(route, p);
        releases = Releases(route, clearances, p, rng);
      }
      ++nextChange;
    }
    const double length = route.line.length();
    const Phase phase = route.PhaseAt(s);

    // Where the aircraft is now.
    if (phase == Phase::kPush) {
      // During the push the nose does not follow the line: it swings from the first heading to the
      // last in proportion to the distance pushed.
      const double f = pushEnd > 0 ? std::clamp(s / pushEnd, 0.0, 1.0) : 1.0;
      heading = route.pushHeadingFrom + TurnBetween(route.pushHeadingFrom, route.pushHeadingTo) * f;
    } else if (v > 0.05 || k == 0) {
      const double lo = std::max(s - kHeadingChord, pushEnd);
      const double hi = std::min(s + kHeadingChord, length);
      const Vec2 chord = route.line.PointAt(hi) - route.line.PointAt(lo);
      // Below 1 m the chord is too short for a steady bearing, so the line's own direction is
      // used.
      heading = BearingOf(Length(chord) > 1 ? chord : route.line.DirectionAt(s));
    }
    // Set once. Until then `liftoffAt` is infinite, which keeps the climb term below switched off.
    if (phase == Phase::kTakeOff && v >= p.rotateSpeed && liftoffAt == kNotYet) liftoffAt = t + p.liftoffDelay;
    double altitude = setup.elevationFt;
    // 1000 m before touchdown this adds 1000 * 0.0524 / 0.3048, about 172 ft.
    if (phase == Phase::kApproach) altitude += (route.touchdown - s) * glide * kFeetPerMetre;
    if (t > liftoffAt) altitude += p.climbRateFtPerSecond * (t - liftoffAt);

    TrackPoint point;
    point.t = t;
    setup.frame.ToLatLon(route.line.PointAt(s), &point.lat, &point.lon);
    point.altitudeFt = altitude;
    point.headingDeg = std::fmod(heading + 360.0, 360.0);
    point.groundSpeedKt = v / kMetresPerSecondPerKnot;
    // A wait is its first and its last point.
    if (timeline.track.size() >= 2 && Stationary(timeline.track.back(), point) &&
        Stationary(timeline.track[timeline.track.size() - 2], point))
      timeline.track.back() = point;
    else
      timeline.track.push_back(point);
    // One step may pass several marks; they all get this step's time.
    while (nextMark < route.marks.size() && route.marks[nextMark].s <= s) {
      timeline.marks.push_back({t, route.marks[nextMark].groundState});
      ++nextMark;
    }
    timeline.end = t;

    // The end of the route, of the time that matters, or of the climb.
    if (route.endsAirborne && altitude >= setup.elevationFt + kClimbOutHeightFt) {
      timeline.endsAirborne = true;
      break;
    }
    if (s >= length - 1e-6) {
      timeline.endsAirborne = route.endsAirborne;
      break;
    }
    if (t >= setup.horizon) break;

    // The first hold ahead whose clearance has not come yet.
    double holdAt = kNotYet;
    double holdRelease = kNotYet;
    Clearance holdFor = Clearance::kTaxi;
    for (std::size_t i = 0; i < route.stops.size(); ++i) {
      // The 1 cm slack keeps the hold the aircraft is standing at in view, while holds behind it
      // are skipped.
      if (route.stops[i].s < s - 0.01 || releases[i] <= t) continue;
      holdAt = route.stops[i].s;
      holdRelease = releases[i];
      holdFor = route.stops[i].clearance;
      break;
    }
    // Waiting for a clearance that never comes in time: it stays there.
    if (v == 0 && holdAt <= s + 0.01 && holdRelease > setup.horizon) {
      // Steps back over the points of this wait to find when it began.
      std::size_t first = timeline.track.size() - 1;
      while (first > 0 && Stationary(timeline.track[first - 1], timeline.track.back())) --first;
      timeline.waitsFor = holdFor;
      timeline.waitsFrom = timeline.track[first].t;
      break;
    }

    const Dynamics d = DynamicsOf(phase, p);
    double target = d.maxSpeed;
    if (OnTheGround(phase)) {
      // Highest speed that can still brake down to each limit ahead: for 5 m/s in 12 m at 1 m/s²,
      // sqrt(25 + 24) = 7 m/s. A limit stops counting once passed; in a turn the next sample, 2 m
      // on, takes over.
      for (const SpeedLimit& limit : limits)
        if (limit.s > s && limit.s - s < 3000)
          target = std::min(target, std::sqrt(limit.v * limit.v + 2 * d.decel * (limit.s - s)));
      if (holdAt != kNotYet) target = std::min(target, std::sqrt(2 * d.decel * std::max(0.0, holdAt - s)));
      // A route that ends on the ground must also come to rest at its end; one that ends airborne
      // runs through it.
      if (!route.endsAirborne) target = std::min(target, std::sqrt(2 * d.decel * std::max(0.0, length - s)));
    }
    const double before = v;
    v = v < target ? std::min(target, v + d.accel * kMotionStep) : std::max(target, v - d.decel * kMotionStep);
    // Uses the mean of the old and new speed: 10 then 9.8 m/s moves it 0.99 m in a step.
    double ahead = s + (before + v) / 2 * kMotionStep;
    // Puts the aircraft exactly on the hold with speed 0, which the waiting test above and
    // Stationary both rely on.
    if (ahead >= holdAt) {
      ahead = holdAt;
      v = 0;
    }
    if (ahead >= length) {
      ahead = length;
      if (!route.endsAirborne) v = 0;
    }
    s = ahead;
  }
  return timeline;
}
