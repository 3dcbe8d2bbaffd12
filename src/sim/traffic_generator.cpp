/*
 * Turns movements and script steps into the timelines that are played back during the run.
 * GenerateTraffic first sorts the script's steps by the aircraft they concern, then runs Generate
 * for each aircraft with a movement, and last merges in the scripted ground states. Generate
 * settles airport, runway and performance, plans a route, flies it against the clearances and
 * stores the resulting track, states and end. Airport grounds are built on first use and shared
 * between aircraft through one map. The order of the three passes matters, as each relies on what
 * the one before left.
 */
#include "sim/traffic_generator.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "sim/airport_ground.h"
#include "sim/ground_motion.h"
#include "sim/json_reader.h"
#include "sim/movement_planner.h"
#include "sim/overloaded.h"

using nlohmann::json;

namespace {

// What the script says of one aircraft.
struct ScriptedFor {
  ClearanceTimes clearances;
  std::vector<RunwayChange> runwayChanges;
  // Parallel to `runwayChanges`: the place in the script of each change, for error messages.
  std::vector<std::string> runwayChangePaths;
  std::vector<GroundStateChange> groundStates;
};

// The aircraft a step at `at` speaks of: of those with the callsign, the
// last to appear by then, else the first.
std::size_t AircraftAt(const std::vector<TrafficSpec>& traffic, const std::string& callsign, double at) {
  // With one callsign appearing at 0 and again at 100, a step at 50 means the first entry and a
  // step at 100 the second. On equal appearance times the later entry wins. An unknown callsign
  // yields 0, the same as a match on the first entry, so callers need a callsign that exists.
  std::optional<std::size_t> first, latest;
  for (std::size_t i = 0; i < traffic.size(); ++i) {
    if (traffic[i].callsign != callsign) continue;
    if (!first) first = i;
    if (traffic[i].appearAt <= at && (!latest || traffic[i].appearAt >= traffic[*latest].appearAt)) latest = i;
  }
  return latest ? *latest : first.value_or(0);
}

json ReadNetworkFile(const std::filesystem::path& file, const std::string& path) {
  std::ifstream in(file, std::ios::binary);
  if (!in) FailAt(path, "cannot read the taxi network " + file.string() + " (" + std::strerror(errno) + ")");
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return json::parse(text.str());
  } catch (const json::parse_error& e) {
    FailAt(path, "the taxi network " + file.string() + " is not valid JSON: " + e.what());
  }
}

// Returns a reference into `grounds`. A std::map does not move its elements on insertion, so the
// reference holds while other airports are added.
const AirportGround& GroundOf(Scenario& scenario, const std::string& icao, const std::string& path,
                              std::map<std::string, AirportGround>& grounds) {
  if (auto it = grounds.find(icao); it != grounds.end()) return it->second;
  const SectorAirport* airport = nullptr;
  for (const SectorAirport& a : scenario.sector.airports)
    if (a.icao == icao) airport = &a;
  if (!airport) FailAt(path, "no airport " + icao + " in the sector");
  std::filesystem::path file;
  // A network named in the scenario takes precedence over the one in the airport's folder.
  if (auto named = scenario.taxiNetworks.find(icao); named != scenario.taxiNetworks.end()) file = named->second;
  else if (!airport->folder.empty()) file = airport->folder / "taxinet.json";
  else FailAt(path, "no taxi network for " + icao + " (name one in \"taxiNetworks\")");
  const json doc = ReadNetworkFile(file, path);
  try {
    // Stored only once the build has succeeded. As later calls return from the map at the top, the
    // notes are added once per airport, not once per aircraft.
    const AirportGround& ground = grounds.emplace(icao, BuildAirportGround(scenario.sector, icao, doc)).first->second;
    for (const std::string& note : ground.notes) scenario.notes.push_back("taxi network " + file.string() + ": " + note);
    return ground;
  } catch (const InputError& e) {
    FailAt(path, "taxi network " + file.string() + ": " + e.what());
  }
}

// The movement's own airport comes first, then the plan's origin for a departure or destination
// for an arrival, then the sector's first airport. Empty only when the sector has none, which the
// caller must check.
std::string AirportOf(const Scenario& scenario, const TrafficSpec& traffic, const FlightPlanSpec& plan) {
  const MovementSpec& movement = *traffic.movement;
  if (!movement.airport.empty()) return movement.airport;
  if (traffic.hasFlightPlan) {
    if (movement.kind == MovementKind::kDepart && !plan.origin.empty()) return plan.origin;
    if (movement.kind == MovementKind::kArrive && !plan.destination.empty()) return plan.destination;
  }
  return scenario.sector.airports.empty() ? std::string() : scenario.sector.airports.front().icao;
}

ScriptedFor* ScriptFor(std::vector<ScriptedFor>& scripted, const Scenario& scenario, const std::string& callsign,
                       double at) {
  return &scripted[AircraftAt(scenario.traffic, callsign, at)];
}

void Generate(Scenario& scenario, std::size_t index, const ScriptedFor& scripted,
              std::map<std::string, AirportGround>& grounds) {
  TrafficSpec& traffic = scenario.traffic[index];
  const MovementSpec& movement = *traffic.movement;
  const std::string where = ElementPath("traffic", index);

  // The flight plan as it stands when the aircraft appears.
  FlightPlanSpec plan = traffic.flightPlan;
  // Works on a copy: the stored base plan must stay unpatched, because Traffic applies the same
  // changes to it again during the run.
  for (const FlightPlanChange& change : traffic.planChanges)
    if (change.t <= traffic.appearAt) ApplyFlightPlanPatch(plan, change.patch);

  const std::string icao = AirportOf(scenario, traffic, plan);
  if (icao.empty()) FailAt(movement.path, "no airport to move on: the sector has none");
  const AirportGround& ground = GroundOf(scenario, icao, MemberPath(movement.path, "airport"), grounds);

  std::string runway = movement.runway;
  std::string runwayPath = MemberPath(movement.path, "runway");
  // Points into the stored plan, not the patched copy, so that a runway filled in below is still
  // there when the plan is rebuilt from its base. Stays null for other kinds of movement.
  std::string* planRunway = nullptr;
  if (movement.kind == MovementKind::kDepart) planRunway = &traffic.flightPlan.departureRunway;
  if (movement.kind == MovementKind::kArrive) planRunway = &traffic.flightPlan.arrivalRunway;
  if (planRunway && runway.empty() && traffic.hasFlightPlan) {
    runway = movement.kind == MovementKind::kDepart ? plan.departureRunway : plan.arrivalRunway;
    // The path follows the source of the runway, so an error names the flight plan when the runway
    // was taken from there.
    runwayPath = MemberPath(MemberPath(where, "flightPlan"),
                            movement.kind == MovementKind::kDepart ? "departureRunway" : "arrivalRunway");
  }
  // The flight plan names the runway the aircraft uses.
  if (planRunway && traffic.hasFlightPlan && planRunway->empty()) *planRunway = runway;

  // Seeded from the scenario seed and the callsign, not the list position, so adding or reordering
  // other aircraft leaves this seed as it was.
  Rng rng(scenario.seed, traffic.callsign);
  const Performance performance =
      PerformanceFor(plan.aircraftType, plan.wake, rng, movement.taxiSpeedKt);
  const Route route = PlanMovement(ground, movement, runway, runwayPath, performance);

  std::vector<RunwayChange> changes;
  if (movement.kind == MovementKind::kDepart) {
    for (std::size_t i = 0; i < scripted.runwayChanges.size(); ++i) {
      const RunwayChange& change = scripted.runwayChanges[i];
      // Changes up to the appearance are already in `plan`, so only later ones have to interrupt
      // the movement.
      if (change.t <= traffic.appearAt) continue;
      if (!ground.Direction(change.runway))
        FailAt(scripted.runwayChangePaths[i], "no runway end \"" + change.runway + "\" at " + icao +
                                                  " for the departure " + traffic.callsign);
      changes.push_back(change);
    }
  }
  const Replanner replan = [&ground](const Route& flown, double s, const std::string& to) {
    return ReplanDeparture(ground, flown, s, to);
  };
  const FlightSetup setup{traffic.appearAt, scenario.duration, ground.elevationFt, ground.frame};
  const FlightTimeline timeline = FlyRoute(route, performance, setup, scripted.clearances, changes, replan, rng);

  // A wait that outlasts the run is reported as a note, not an error; the track is still used.
  if (timeline.waitsFor) {
    char since[32];
    std::snprintf(since, sizeof since, "%.1f", timeline.waitsFrom);
    scenario.notes.push_back(where + " (" + traffic.callsign + ") stops at " + since + " s to wait for a \"" +
                             std::string(ClearanceName(*timeline.waitsFor)) +
                             "\" clearance that does not come before the run ends (a \"clear\" step or the "
                             "movement's \"clearances\" gives it)");
  }
  traffic.track = timeline.track;
  if (traffic.hasFlightPlan && !traffic.groundStatesGiven) {
    // Rebuilt from clearances and the marks of the motion, and only when the scenario gave no
    // states of its own. Clearances go in first and the sort is stable, so at equal times the mark
    // stands later in the list and is the one Traffic shows.
    traffic.groundStates.clear();
    for (std::size_t kind = 0; kind < kClearanceKinds; ++kind) {
      const std::string state(GroundStateOf(static_cast<Clearance>(kind)));
      if (state.empty()) continue;
      for (double t : scripted.clearances[kind]) traffic.groundStates.push_back({t, state});
    }
    for (const auto& [t, state] : timeline.marks) traffic.groundStates.push_back({t, state});
    std::stable_sort(traffic.groundStates.begin(), traffic.groundStates.end(),
                     [](const GroundStateChange& a, const GroundStateChange& b) { return a.t < b.t; });
  }
  // An aircraft that ends in the air leaves the scope there instead of hanging at its last point.
  // An end no later than the appearance is ignored, since it would leave no time in which to show
  // it.
  if (timeline.endsAirborne && !traffic.disappearGiven && timeline.end > traffic.appearAt)
    traffic.disappearAt = timeline.end;
}

}  // namespace

void GenerateTraffic(Scenario& scenario) {
  std::vector<ScriptedFor> scripted(scenario.traffic.size());
  // Copies the movement's own clearance times first; the script's are appended to them below.
  for (std::size_t i = 0; i < scenario.traffic.size(); ++i)
    if (scenario.traffic[i].movement) scripted[i].clearances = scenario.traffic[i].movement->clearances;

  for (const ScriptStep& step : scenario.script) {
    std::visit(Overloaded{
                   [&](const ClearStep& clear) {
                     ScriptFor(scripted, scenario, clear.callsign, step.at)
                         ->clearances[static_cast<std::size_t>(clear.clearance)]
                         .push_back(step.at);
                   },
                   [&](const GroundStateStep& state) {
                     ScriptFor(scripted, scenario, state.callsign, step.at)->groundStates.push_back({step.at, state.state});
                   },
                   [&](const FlightPlanStep& change) {
                     const std::size_t i = AircraftAt(scenario.traffic, change.callsign, step.at);
                     // Added for every aircraft, generated or not, and before Generate runs, which
                     // reads the changes due at the appearance.
                     scenario.traffic[i].planChanges.push_back({step.at, change.patch});
                     if (change.patch.departureRunway) {
                       scripted[i].runwayChanges.push_back({step.at, *change.patch.departureRunway});
                       scripted[i].runwayChangePaths.push_back(MemberPath(MemberPath(step.where, "flightPlan"),
                                                                          "departureRunway"));
                     }
                   },
                   [](const auto&) {},
               },
               step.action);
  }
  // Movement and script times were simply appended: 9 and 30 from the movement and 12 from the
  // script become 9, 12, 30.
  for (ScriptedFor& s : scripted)
    for (std::vector<double>& times : s.clearances) std::sort(times.begin(), times.end());

  std::map<std::string, AirportGround> grounds;
  for (std::size_t i = 0; i < scenario.traffic.size(); ++i)
    if (scenario.traffic[i].movement) Generate(scenario, i, scripted[i], grounds);

  // Has to follow Generate, which may clear `groundStates`. Scripted states are appended before a
  // stable sort, so at equal times they come last and override the generated ones.
  for (std::size_t i = 0; i < scenario.traffic.size(); ++i) {
    std::vector<GroundStateChange>& states = scenario.traffic[i].groundStates;
    states.insert(states.end(), scripted[i].groundStates.begin(), scripted[i].groundStates.end());
    std::stable_sort(states.begin(), states.end(),
                     [](const GroundStateChange& a, const GroundStateChange& b) { return a.t < b.t; });
  }
}
