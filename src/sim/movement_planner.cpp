#include "sim/movement_planner.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "sim/json_reader.h"
#include "sim/route_smoothing.h"

namespace {

constexpr double kMetresPerNm = 1852;
// Where a departure lines up: this far down the runway from where it enters.
constexpr double kLineUpDistance = 40;
// A departure flies straight on this far beyond the runway before its track ends.
constexpr double kClimbOutDistance = 15000;
// A hold further back from the runway than this is not the runway's.
constexpr double kHoldSearchDistance = 250;
// Without a hold node, an aircraft stops this far before the strip.
constexpr double kHoldWithoutNode = 30;
// The hardest a landing crew brakes, for an exit its usual braking misses.
constexpr double kHardBraking = 3.0;
// An exit this close past the touchdown point is never taken.
constexpr double kNearestExit = 100;

struct Place {
  std::size_t node = 0;
  bool off = false;   // lies off the network, at `at`
  bool gate = false;  // a gate or stand of the sector description
  Vec2 at;
  bool hasHeading = false;
  double heading = 0;
};

std::string Names(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list.empty() ? std::string("none") : list;
}

std::string RunwayEnds(const AirportGround& ground) {
  std::vector<std::string> ends;
  for (const RunwayDirection& d : ground.directions) ends.push_back(d.designator);
  return Names(ends);
}

Place ResolvePlace(const AirportGround& ground, TaxiGraph& graph, const PlaceSpec& spec) {
  Place place;
  if (!spec.name.empty()) {
    if (const SectorGate* gate = ground.Gate(spec.name)) {
      place.off = true;
      place.gate = true;
      place.at = ground.frame.ToLocal(gate->position.lat, gate->position.lon);
      place.hasHeading = true;
      place.heading = gate->headingDeg;
      const std::optional<std::size_t> node = gate->node.empty() ? std::nullopt : graph.FindNode(gate->node);
      place.node = node ? *node : graph.Attach(place.at, nullptr);
      return place;
    }
    if (const std::optional<std::size_t> node = graph.FindNode(spec.name)) {
      place.node = *node;
      place.at = graph.nodes[*node].at;
      return place;
    }
    std::vector<std::string> gates;
    for (const SectorGate& gate : ground.gates) gates.push_back("\"" + gate.name + "\"");
    FailAt(spec.path, "no gate or taxi network node \"" + spec.name + "\" at " + ground.icao +
                          " (its gates: " + Names(gates) + ")");
  }
  place.at = ground.frame.ToLocal(spec.point.lat, spec.point.lon);
  double offset = 0;
  place.node = graph.Attach(place.at, &offset);
  if (offset > 500)
    FailAt(spec.path, "lies " + std::to_string(static_cast<long>(offset)) + " m from " + ground.icao +
                          "'s taxi network (at most 500 m)");
  place.off = offset > 1;
  return place;
}

const RunwayDirection& FindDirection(const AirportGround& ground, const std::string& designator,
                                     const std::string& path) {
  if (designator.empty()) FailAt(path, "a runway end is needed (give \"runway\" or the flight plan's runway)");
  const RunwayDirection* d = ground.Direction(designator);
  if (!d) FailAt(path, "no runway end \"" + designator + "\" at " + ground.icao + " (it has " + RunwayEnds(ground) + ")");
  return *d;
}

bool HasTaxiway(const TaxiGraph& graph, std::size_t node) {
  for (std::size_t e : graph.EdgesAt(node))
    if (!graph.edges[e].runway) return true;
  return false;
}

bool OnCentreline(const RunwayDirection& d, Vec2 p) {
  const double along = d.AlongOf(p);
  return std::abs(d.OffsetOf(p)) <= d.halfWidth + 3 && along >= -60 && along <= d.length + 60;
}

// The node where a departure enters its runway: the one nearest the runway's
// start where a taxiway meets it.
std::optional<std::size_t> RunwayEntry(const TaxiGraph& graph, const RunwayDirection& d) {
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const Vec2 p = graph.nodes[i].at;
    if (!OnCentreline(d, p) || d.AlongOf(p) > d.length / 2 || !HasTaxiway(graph, i)) continue;
    if (!best || d.AlongOf(p) < d.AlongOf(graph.nodes[*best].at)) best = i;
  }
  return best;
}

std::set<std::string> RunwaysAt(const AirportGround& ground, Vec2 p) {
  std::set<std::string> names;
  for (const RunwayDirection& d : ground.directions) {
    const double along = d.AlongOf(p);
    if (along >= -kRunwayStripMargin && along <= d.length + kRunwayStripMargin &&
        std::abs(d.OffsetOf(p)) <= d.halfWidth + kRunwayStripMargin)
      names.insert(d.runway);
  }
  return names;
}

// Adds `path` to the end of the route; the distance along the route of its
// first node.
double AppendPath(Route& route, const TaxiPath& path) {
  route.line.Append(path.line.points().front());
  const double base = route.line.length();
  route.line.Extend(path.line);
  for (std::size_t i = 0; i < path.nodes.size(); ++i) route.nodes.push_back({base + path.nodeAlong[i], path.nodes[i]});
  return base;
}

void AddSection(Route& route, Phase phase, double start) {
  if (!route.sections.empty() && route.sections.back().phase == phase) return;
  route.sections.push_back({phase, start});
}

void SortStops(Route& route) {
  std::stable_sort(route.stops.begin(), route.stops.end(),
                   [](const RouteStop& a, const RouteStop& b) { return a.s < b.s; });
}

// Adds a hold before every place between `from` and `to` where the route
// enters a runway's strip: the last hold node up to kHoldSearchDistance
// before it, else kHoldWithoutNode before it. The hold before the strip of
// `departureRunway` that the route stays on to `to` is the line-up hold;
// every other is a crossing. The runways crossed, by name.
std::set<std::string> AddRunwayHolds(Route& route, const AirportGround& ground, double from, double to,
                                     const std::string& departureRunway) {
  constexpr double kStep = 2;
  std::set<std::string> crossed;
  std::set<std::string> inside = RunwaysAt(ground, route.line.PointAt(from));
  for (double s = from + kStep; s < to + kStep; s += kStep) {
    const double at = std::min(s, to);
    const std::set<std::string> now = RunwaysAt(ground, route.line.PointAt(at));
    for (const std::string& runway : now) {
      if (inside.count(runway)) continue;
      bool staysOn = runway == departureRunway;
      for (double k = at; staysOn && k < to + kStep; k += kStep)
        staysOn = RunwaysAt(ground, route.line.PointAt(std::min(k, to))).count(runway) > 0;
      double hold = std::max(from, at - kHoldWithoutNode);
      for (const auto& [nodeS, node] : route.nodes)
        if (route.graph.nodes[node].hold && nodeS < at && nodeS >= at - kHoldSearchDistance && nodeS >= from)
          hold = nodeS;
      route.stops.push_back({hold, staysOn ? Clearance::kLineUp : Clearance::kCross});
      if (staysOn) route.lineUpHold = hold;
      else crossed.insert(runway);
    }
    inside = now;
  }
  SortStops(route);
  return crossed;
}

// From `start` on: the way to the departure runway, the line-up and the
// take-off run, with their holds. Throws InputError (to `path`).
void AppendDepartureTail(Route& route, const AirportGround& ground, std::size_t start, const RunwayDirection& d,
                         const std::string& path) {
  const std::optional<std::size_t> entry = RunwayEntry(route.graph, d);
  if (!entry) FailAt(path, "no taxiway at " + ground.icao + " leads onto runway " + d.designator);
  const std::optional<TaxiPath> way = ShortestPath(route.graph, start, *entry);
  if (!way) FailAt(path, "no way on " + ground.icao + "'s taxi network leads to runway " + d.designator);
  const double tail = AppendPath(route, *way);
  AddSection(route, Phase::kTaxi, tail);
  const double entryS = route.line.length();

  const double lineUpAlong =
      std::min(std::max(d.AlongOf(route.graph.nodes[*entry].at), 0.0) + kLineUpDistance, d.length / 2);
  route.line.Append(d.At(lineUpAlong));
  const double lineUp = route.line.length();
  route.line.Append(d.At(d.length));
  route.line.Append(d.At(d.length + kClimbOutDistance));

  route.lineUpHold = -1;
  AddRunwayHolds(route, ground, tail, lineUp, d.runway);
  if (route.lineUpHold < 0) {
    route.lineUpHold = std::max(tail, entryS - kHoldWithoutNode);
    route.stops.push_back({route.lineUpHold, Clearance::kLineUp});
  }
  route.stops.push_back({lineUp, Clearance::kTakeOff});
  SortStops(route);
  route.sections.push_back({Phase::kLineUp, route.lineUpHold});
  route.sections.push_back({Phase::kTakeOff, lineUp});
  route.runway = d.designator;
  route.endsAirborne = true;
}

Route PlanDeparture(const AirportGround& ground, const MovementSpec& movement, const RunwayDirection& d,
                    bool light) {
  Route route;
  route.graph = ground.graph;
  const Place from = ResolvePlace(ground, route.graph, *movement.from);
  // Light aircraft taxi out of their stands under their own power. Only a
  // gate is a stand: a bare position is where the aircraft is taxiing from,
  // unless the movement says it pushes back from there.
  const bool push = from.off && movement.pushback.value_or(from.gate && !light);
  if (from.off) route.line.Append(from.at);
  route.sections.push_back({push ? Phase::kPush : Phase::kTaxi, 0});
  // At a stand it waits to push back or to taxi; elsewhere it is taxiing
  // already.
  if (from.gate || push) route.stops.push_back({0, push ? Clearance::kPush : Clearance::kTaxi});
  if (push) {
    // The nose points at the stand: the gate's own heading, else away from the taxiway.
    route.pushHeadingFrom = from.hasHeading ? from.heading : BearingOf(from.at - route.graph.nodes[from.node].at);
  }
  AppendDepartureTail(route, ground, from.node, d, movement.path);
  if (push) {
    const double pushEnd = route.nodes.front().first;
    route.stops.push_back({pushEnd, Clearance::kTaxi});
    SortStops(route);
  }
  SmoothRoute(route);
  if (push) {
    const double pushEnd = route.sections[1].start;
    route.pushHeadingTo = BearingOf(route.line.PointAt(pushEnd + 3) - route.line.PointAt(pushEnd));
  }
  return route;
}

// The first way off the runway that the aircraft can slow down for and that
// leads to `destination`: the exit node, the exit edge and the way on from
// it. `braking(turn)` is how far down the runway the aircraft can take an
// exit turning off by `turn` degrees.
struct Exit {
  std::size_t node = 0;
  std::size_t edge = 0;
  double turn = 0;  // degrees off the runway's direction
  TaxiPath way;
};

template <typename Braking>
std::optional<Exit> FindExit(const TaxiGraph& graph, const RunwayDirection& d, const Braking& braking,
                             std::size_t destination, const std::string& name) {
  std::vector<std::pair<double, std::size_t>> nodes;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const Vec2 p = graph.nodes[i].at;
    if (OnCentreline(d, p) && HasTaxiway(graph, i)) nodes.push_back({d.AlongOf(p), i});
  }
  std::sort(nodes.begin(), nodes.end());
  for (const auto& [along, node] : nodes) {
    // Exits that keep the way forward first: the smallest turn off.
    std::vector<std::pair<double, std::size_t>> edges;
    for (std::size_t e : graph.EdgesAt(node)) {
      if (graph.edges[e].runway || (!name.empty() && graph.edges[e].name != name)) continue;
      const PathLine away = graph.Walk(e, node);
      const Vec2 step = away.PointAt(std::min(25.0, away.length())) - graph.nodes[node].at;
      const double turn = std::abs(TurnBetween(BearingOf(d.dir), BearingOf(step)));
      if (turn <= 120 && along >= braking(turn)) edges.push_back({turn, e});
    }
    std::sort(edges.begin(), edges.end());
    for (const auto& [turn, e] : edges) {
      const std::size_t beyond = graph.OtherEnd(e, node);
      PathCosts costs;
      costs.blockedEdge = e;
      std::optional<TaxiPath> way = beyond == destination ? TaxiPath{{beyond}, {}, {0}, PathLine({graph.nodes[beyond].at})}
                                                          : ShortestPath(graph, beyond, destination, costs);
      if (way) return Exit{node, e, turn, std::move(*way)};
    }
  }
  return std::nullopt;
}

Route PlanArrival(const AirportGround& ground, const MovementSpec& movement, const RunwayDirection& d,
                  const Performance& performance) {
  Route route;
  route.graph = ground.graph;
  const Place to = ResolvePlace(ground, route.graph, *movement.to);
  // Off at 30 kt by a fast exit, at 15 kt by one at right angles or sharper.
  const auto offSpeed = [](double turn) { return (turn <= 45 ? 30 : 15) * kMetresPerSecondPerKnot; };
  const auto stopping = [&](double turn, double v, double decel) {
    return (v * v - offSpeed(turn) * offSpeed(turn)) / (2 * decel) + 30;
  };
  // A short runway or a named exit close in: the crew brakes as hard as it
  // must, up to hard braking, so it turns off at a speed it can turn at.
  const auto hardBraking = [&](double aim, double v) {
    return [&stopping, aim, v](double turn) { return aim + std::max(kNearestExit, stopping(turn, v, kHardBraking)); };
  };

  // Whether the aircraft can land at all is judged on the fastest approach
  // and the farthest touchdown of its type's variety: every aircraft of the
  // type lands, or none does, whatever its callsign. One that drew less
  // reaches the exit found here, or one before it.
  const double longestAim = d.threshold + performance.longestTouchdownDistance;
  const double fastest = performance.longestApproachSpeed;
  std::optional<Exit> longest =
      FindExit(route.graph, d, hardBraking(longestAim, fastest), to.node, movement.exit);
  if (!longest) {
    const std::string named = movement.exit.empty() ? std::string() : "\"" + movement.exit + "\" ";
    FailAt(movement.path,
           "no exit " + named + "off runway " + d.designator + " that the aircraft can slow down for leads to " +
               "where it goes: touching down at up to " +
               std::to_string(std::lround(fastest / kMetresPerSecondPerKnot)) + " kt as far as " +
               std::to_string(std::lround(longestAim)) + " m down the runway, it needs " +
               std::to_string(std::lround(stopping(90, fastest, kHardBraking))) +
               " m more braking hard, and the runway is " + std::to_string(std::lround(d.length)) +
               " m long (another runway, \"exit\", \"to\" or a lighter type would do)");
  }

  const double aim = d.threshold + performance.touchdownDistance;
  const double v = performance.approachSpeed;
  std::optional<Exit> exit = FindExit(
      route.graph, d, [&](double turn) { return aim + stopping(turn, v, performance.landingDecel); }, to.node,
      movement.exit);
  if (!exit) {
    exit = FindExit(route.graph, d, hardBraking(aim, v), to.node, movement.exit);
    if (!exit) exit = std::move(longest);
    // Just what it takes to be down to the turn-off speed at the exit: an
    // exit its own braking reaches (short of the margin above) keeps it.
    const double room = d.AlongOf(route.graph.nodes[exit->node].at) - aim;
    const double off = offSpeed(exit->turn);
    const double needed = (v * v - off * off) / (2 * room);
    if (needed > performance.landingDecel) route.rollOutDecel = needed;
  }

  route.line.Append(d.At(d.threshold - movement.finalNm * kMetresPerNm));
  route.line.Append(d.At(aim));
  route.touchdown = route.line.length();
  const Vec2 exitAt = route.graph.nodes[exit->node].at;
  // Along the centreline to abeam the exit, unless the exit's node lies on it.
  if (std::abs(d.OffsetOf(exitAt)) > 3) route.line.Append(d.At(d.AlongOf(exitAt)));
  route.line.Append(exitAt);
  const double exitS = route.line.length();
  route.nodes.push_back({exitS, exit->node});
  route.line.Extend(route.graph.Walk(exit->edge, exit->node));
  AppendPath(route, exit->way);
  const double parking = route.line.length();
  if (to.off) route.line.Append(to.at);

  route.sections.push_back({Phase::kApproach, 0});
  route.sections.push_back({Phase::kRollOut, route.touchdown});
  route.sections.push_back({Phase::kTaxi, exitS});
  if (to.off) route.sections.push_back({Phase::kPark, parking});
  route.marks.push_back({route.touchdown, "ARR"});
  for (double s = exitS; s <= route.line.length(); s += 2) {
    if (!RunwaysAt(ground, route.line.PointAt(s)).count(d.runway)) {
      route.marks.push_back({s, "TAXIIN"});
      break;
    }
  }
  AddRunwayHolds(route, ground, exitS, route.line.length(), "");
  route.runway = d.designator;
  route.initialSpeed = performance.approachSpeed;
  SmoothRoute(route);
  return route;
}

Route PlanTaxi(const AirportGround& ground, const MovementSpec& movement, const std::string& runway) {
  Route route;
  route.graph = ground.graph;
  const Place from = ResolvePlace(ground, route.graph, *movement.from);
  const Place to = ResolvePlace(ground, route.graph, *movement.to);
  const std::optional<TaxiPath> way = ShortestPath(route.graph, from.node, to.node);
  if (!way) FailAt(movement.path, "no way on " + ground.icao + "'s taxi network leads from the start to the end");
  if (from.off) route.line.Append(from.at);
  route.sections.push_back({Phase::kTaxi, 0});
  AppendPath(route, *way);
  if (to.off) {
    route.sections.push_back({Phase::kPark, route.line.length()});
    route.line.Append(to.at);
  }
  const std::set<std::string> crossed = AddRunwayHolds(route, ground, 0, route.line.length(), "");
  if (movement.kind == MovementKind::kCross) {
    if (crossed.empty()) FailAt(movement.path, "the way from \"from\" to \"to\" crosses no runway");
    if (!runway.empty()) {
      bool found = false;
      for (const std::string& name : crossed) {
        const bool sameName = name == runway;
        const RunwayDirection* d = ground.Direction(runway);
        found = found || sameName || (d && d->runway == name);
      }
      if (!found) {
        std::vector<std::string> names(crossed.begin(), crossed.end());
        FailAt(movement.path, "the way crosses runway " + Names(names) + ", not " + runway);
      }
    }
  }
  SmoothRoute(route);
  return route;
}

}  // namespace

Route PlanMovement(const AirportGround& ground, const MovementSpec& movement, const std::string& runway,
                   const std::string& runwayPath, const Performance& performance) {
  switch (movement.kind) {
    case MovementKind::kDepart:
      return PlanDeparture(ground, movement, FindDirection(ground, runway, runwayPath), performance.light);
    case MovementKind::kArrive:
      return PlanArrival(ground, movement, FindDirection(ground, runway, runwayPath), performance);
    case MovementKind::kCross:
    case MovementKind::kTaxi:
      return PlanTaxi(ground, movement, runway);
  }
  return {};
}

std::optional<Route> ReplanDeparture(const AirportGround& ground, const Route& route, double s,
                                     const std::string& runway) {
  if (!route.endsAirborne || s > route.lineUpHold + 0.5) return std::nullopt;
  const RunwayDirection* d = ground.Direction(runway);
  if (!d) return std::nullopt;
  const auto ahead = std::find_if(route.nodes.begin(), route.nodes.end(),
                                  [s](const auto& node) { return node.first >= s - 0.5; });
  if (ahead == route.nodes.end()) return std::nullopt;
  const double from = ahead->first;

  Route next;
  next.graph = route.graph;
  next.line = route.line.CutAt(from);
  for (const RouteSection& section : route.sections)
    if (section.start < from) next.sections.push_back(section);
  // Holds before the node stay; at the node only those of the stand.
  for (const RouteStop& stop : route.stops)
    if (stop.s < from - 0.5 ||
        (stop.s <= from + 0.5 && (stop.clearance == Clearance::kPush || stop.clearance == Clearance::kTaxi)))
      next.stops.push_back(stop);
  for (const auto& node : route.nodes)
    if (node.first < from - 0.5) next.nodes.push_back(node);
  next.pushHeadingFrom = route.pushHeadingFrom;
  next.pushHeadingTo = route.pushHeadingTo;
  next.initialSpeed = route.initialSpeed;
  try {
    AppendDepartureTail(next, ground, ahead->second, *d, "");
  } catch (const InputError&) {
    return std::nullopt;
  }
  SmoothRoute(next, from);
  return next;
}
