/*
 * Turns a scenario file into a checked Scenario, or throws InputError naming the file and the
 * place in it. LoadScenario parses the text and hands the document to ReadScenario, which reads
 * the members in an order that matters: the sector comes before the active setup, the network
 * check and the script, and the traffic before the script. Traffic is generated once these are in
 * place, and the callsign check runs last, on the result. The helpers carry a path such as
 * traffic[2] along, so that a message can point at the faulty value.
 */
#include "sim/scenario.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "sim/json_reader.h"
#include "sim/traffic_generator.h"

using nlohmann::json;

namespace {

// Every member is optional; a missing text becomes empty.
FlightPlanSpec ReadFlightPlan(const json& value, const std::string& path) {
  JsonObject object(value, path);
  object.AllowOnly({"origin", "destination", "type", "wake", "departureRunway", "arrivalRunway",
                    "groundState"});
  FlightPlanSpec plan;
  plan.origin = object.TextOr("origin", "");
  plan.destination = object.TextOr("destination", "");
  plan.aircraftType = object.TextOr("type", "");
  const std::string wake = object.TextOr("wake", "");
  if (wake.size() > 1) FailAt(object.PathOf("wake"), "expected one letter (L, M, H, J) or \"\"");
  // Zero stands for no wake category, whether the member is missing or an empty text.
  plan.wake = wake.empty() ? 0 : wake[0];
  plan.departureRunway = object.TextOr("departureRunway", "");
  plan.arrivalRunway = object.TextOr("arrivalRunway", "");
  plan.groundState = object.TextOr("groundState", "");
  return plan;
}

// Time and position are required. Altitude, heading and ground speed are set only when given, so
// later code can tell a missing value from a 0.
TrackPoint ReadTrackPoint(const json& value, const std::string& path) {
  JsonObject object(value, path);
  object.AllowOnly({"t", "lat", "lon", "alt", "hdg", "gs"});
  TrackPoint point;
  point.t = object.Number("t", "the point's time in seconds since the start");
  point.lat = object.Number("lat", "the point's latitude");
  point.lon = object.Number("lon", "the point's longitude");
  CheckLatLon(point.lat, point.lon, path);
  if (object.Has("alt")) point.altitudeFt = object.NumberOr("alt", 0);
  if (object.Has("hdg")) {
    point.headingDeg = object.NumberOr("hdg", 0);
    // Both 0 and 360 are accepted. The negated form also refuses a value that does not compare,
    // such as NaN.
    if (!(*point.headingDeg >= 0 && *point.headingDeg <= 360))
      FailAt(object.PathOf("hdg"), "must be within 0..360 degrees");
  }
  if (object.Has("gs")) {
    point.groundSpeedKt = object.NumberOr("gs", 0);
    if (!(*point.groundSpeedKt >= 0)) FailAt(object.PathOf("gs"), "must not be negative");
  }
  return point;
}

// Reads one aircraft, which needs either a movement, whose track is generated later, or a track of
// its own with at least one point.
TrafficSpec ReadTraffic(const json& value, const std::string& path) {
  JsonObject object(value, path);
  object.AllowOnly({"callsign", "appearAt", "disappearAt", "flightPlan", "track", "groundStates", "movement",
                    "reportPeriod"});
  TrafficSpec traffic;
  traffic.callsign = object.Text("callsign", "the aircraft's callsign");
  if (traffic.callsign.empty()) FailAt(object.PathOf("callsign"), "must not be empty");
  traffic.appearAt = object.NumberOr("appearAt", 0);
  if (!(traffic.appearAt >= 0)) FailAt(object.PathOf("appearAt"), "must not be negative");
  // Remembered apart from the value, because the default of infinity alone does not tell whether
  // the scenario gave a time.
  traffic.disappearGiven = object.Has("disappearAt");
  traffic.disappearAt = object.NumberOr("disappearAt", traffic.disappearAt);
  // Equal times are refused too, so an aircraft is present for some time. Without disappearAt the
  // default of infinity passes.
  if (!(traffic.disappearAt > traffic.appearAt))
    FailAt(object.PathOf("disappearAt"), "must be later than \"appearAt\"");
  traffic.reportPeriod = object.NumberOr("reportPeriod", 0);
  // The 0 that means the scenario's timerPeriod comes only from leaving the member out; a written
  // 0 is refused.
  if (object.Has("reportPeriod") && !(traffic.reportPeriod >= 0.1 && traffic.reportPeriod <= 3600))
    FailAt(object.PathOf("reportPeriod"), "must be within 0.1..3600 seconds");
  if (object.Has("flightPlan")) {
    traffic.hasFlightPlan = true;
    traffic.flightPlan = ReadFlightPlan(object.value().at("flightPlan"), object.PathOf("flightPlan"));
  }

  if (object.Has("movement")) {
    if (object.Has("track"))
      FailAt(object.PathOf("track"), "an aircraft has a \"track\" or a \"movement\", not both");
    traffic.movement = ReadMovement(object.value().at("movement"), object.PathOf("movement"));
  } else {
    const std::string trackPath = object.PathOf("track");
    const json& track = ReadArray(
        object.Required("track", "a list of points {\"t\", \"lat\", \"lon\"} (or a \"movement\")"), trackPath);
    if (track.empty()) FailAt(trackPath, "needs at least one point");
    for (std::size_t i = 0; i < track.size(); ++i) {
      traffic.track.push_back(ReadTrackPoint(track[i], ElementPath(trackPath, i)));
      // Times must strictly ascend, so two neighbouring points have a time span above 0 between
      // them.
      if (i > 0 && !(traffic.track[i].t > traffic.track[i - 1].t))
        FailAt(MemberPath(ElementPath(trackPath, i), "t"), "must be later than the previous point's");
    }
  }

  if (object.Has("groundStates")) {
    const std::string statesPath = object.PathOf("groundStates");
    if (!traffic.hasFlightPlan) FailAt(statesPath, "ground states belong to a flight plan; add \"flightPlan\"");
    // Set for an empty list as well: writing an empty groundStates is how a scenario turns off the
    // states that a movement would bring.
    traffic.groundStatesGiven = true;
    const json& states = ReadArray(object.value().at("groundStates"), statesPath);
    for (std::size_t i = 0; i < states.size(); ++i) {
      JsonObject change(states[i], ElementPath(statesPath, i));
      change.AllowOnly({"t", "state"});
      GroundStateChange entry{change.Number("t", "when the state changes"), change.Text("state", "the new ground state")};
      // Equal times are allowed, unlike in a track, and the order of the file is kept because the
      // later entry holds.
      if (i > 0 && entry.t < traffic.groundStates.back().t)
        FailAt(change.PathOf("t"), "must not be earlier than the previous change's");
      traffic.groundStates.push_back(entry);
    }
  }
  return traffic;
}

// Compares each pair once. The end time does not belong to the stay: an aircraft that disappears
// at 100 and another with its callsign that appears at 100 do not overlap, but one appearing at 99
// does.
void CheckCallsignsDoNotOverlap(const std::vector<TrafficSpec>& traffic) {
  for (std::size_t i = 0; i < traffic.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (traffic[i].callsign == traffic[j].callsign && traffic[i].appearAt < traffic[j].disappearAt &&
          traffic[j].appearAt < traffic[i].disappearAt)
        FailAt(ElementPath("traffic", i),
               "\"" + traffic[i].callsign + "\" is already on the scope then (traffic[" +
                   std::to_string(j) + "]); one aircraft per callsign at a time");
}

Scenario ReadScenario(const json& doc, const std::filesystem::path& folder) {
  JsonObject top(doc, "");
  // A new member has to be added to this list as well as read below.
  top.AllowOnly({"name", "duration", "timerPeriod", "refreshPeriod", "controller", "connectionType",
                 "sector", "active", "pluginFiles", "pluginLinks", "screens", "traffic", "script", "seed",
                 "taxiNetworks", "groundRadar"});
  Scenario scenario;
  scenario.name = top.TextOr("name", "");
  if (top.Has("seed")) {
    const json& seed = doc.at("seed");
    // Negative numbers and numbers with a fraction part, even 1.0, are not unsigned integers to
    // the parser and are refused. Without the member the default seed of 1 stays.
    if (!seed.is_number_unsigned()) FailAt("seed", "a whole number of at least 0", seed);
    scenario.seed = seed.get<std::uint64_t>();
  }
  if (top.Has("taxiNetworks")) {
    JsonObject networks(doc.at("taxiNetworks"), "taxiNetworks");
    // Relative paths start at the scenario's folder; an absolute path replaces the folder when
    // joined.
    for (const auto& item : doc.at("taxiNetworks").items())
      scenario.taxiNetworks[item.key()] =
          folder / ReadText(item.value(), MemberPath("taxiNetworks", item.key()));
  }
  scenario.duration = top.Number("duration", "the scenario's length in seconds");
  if (!(scenario.duration > 0)) FailAt("duration", "must be above 0");
  // The record's own default is passed in, so a missing member leaves the period as it was.
  scenario.timerPeriod = top.NumberOr("timerPeriod", scenario.timerPeriod);
  if (!(scenario.timerPeriod >= 0.01)) FailAt("timerPeriod", "must be at least 0.01 seconds");
  scenario.refreshPeriod = top.NumberOr("refreshPeriod", scenario.refreshPeriod);
  if (!(scenario.refreshPeriod >= 0.01)) FailAt("refreshPeriod", "must be at least 0.01 seconds");

  if (top.Has("controller")) {
    // The controller counts as valid as soon as the member exists; the patch then fills in what it
    // gives.
    scenario.controller.valid = true;
    ApplyControllerPatch(scenario.controller, ReadControllerPatch(doc.at("controller"), "controller"));
  }
  if (top.Has("connectionType")) scenario.connectionType = ReadConnectionType(doc.at("connectionType"), "connectionType");

  if (top.Has("sector")) {
    const json& entries = ReadArray(doc.at("sector"), "sector");
    for (std::size_t i = 0; i < entries.size(); ++i)
      AddSectorEntry(scenario.sector, entries[i], folder, ElementPath("sector", i));
  }
  // The airports' own setup goes in first, so the scenario's active member is applied on top of
  // it. Both need the complete sector.
  ApplyActiveSetup(scenario.sector, scenario.sector.ownActive);
  if (top.Has("active"))
    ApplyActiveSetup(scenario.sector, ReadActiveSetup(doc.at("active"), "active", scenario.sector));

  if (top.Has("pluginFiles")) scenario.pluginFiles = ReadPluginFiles(doc.at("pluginFiles"), "pluginFiles");
  if (top.Has("pluginLinks")) scenario.pluginLinks = ReadPluginLinks(doc.at("pluginLinks"), "pluginLinks");
  if (top.Has("groundRadar")) scenario.groundRadar = ReadGroundRadar(doc.at("groundRadar"), "groundRadar", folder);

  if (top.Has("screens")) {
    const json& screens = ReadArray(doc.at("screens"), "screens");
    std::set<std::string> names;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      scenario.screens.push_back(ReadScreenSpec(screens[i], ElementPath("screens", i)));
      // The name is how steps find a screen and part of its picture's file name, so it must be
      // unique.
      if (!names.insert(scenario.screens.back().name).second)
        FailAt(ElementPath("screens", i), "a second screen named \"" + scenario.screens.back().name + "\"");
    }
  }

  if (top.Has("traffic")) {
    const json& traffic = ReadArray(doc.at("traffic"), "traffic");
    for (std::size_t i = 0; i < traffic.size(); ++i)
      scenario.traffic.push_back(ReadTraffic(traffic[i], ElementPath("traffic", i)));
  }
  // Can only be checked once the sector is read. A network for an airport that is not there would
  // otherwise go unnoticed.
  for (const auto& [icao, file] : scenario.taxiNetworks) {
    bool known = false;
    for (const SectorAirport& airport : scenario.sector.airports) known = known || airport.icao == icao;
    if (!known) FailAt(MemberPath("taxiNetworks", icao), "no airport " + icao + " in the sector");
  }

  if (top.Has("script")) {
    std::vector<ScriptAircraft> aircraft;
    // The script reader gets just what it needs to check its steps against: the callsign, and
    // whether the aircraft has a flight plan and a movement.
    for (const TrafficSpec& t : scenario.traffic)
      aircraft.push_back({t.callsign, t.hasFlightPlan, t.movement.has_value()});
    scenario.script = ReadScript(doc.at("script"), "script", scenario.duration, scenario.sector, aircraft);
  }
  // Comes after the script and before the overlap check, which therefore compares the times as the
  // generator leaves them.
  GenerateTraffic(scenario);
  CheckCallsignsDoNotOverlap(scenario.traffic);
  return scenario;
}

}  // namespace

// Parse errors become InputError too, so a caller has one type to catch for a bad file.
Scenario LoadScenario(const std::string& file) {
  const std::string prefix = "scenario " + file + ": ";
  std::ifstream in(file, std::ios::binary);
  if (!in) throw InputError(prefix + "cannot read the file (" + std::strerror(errno) + ")");
  std::ostringstream text;
  text << in.rdbuf();

  json doc;
  try {
    doc = json::parse(text.str());
  } catch (const json::parse_error& e) {
    throw InputError(prefix + "not valid JSON: " + e.what());
  }
  try {
    // A bare file name has no parent path; the current folder then stands in for it.
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    Scenario scenario = ReadScenario(doc, folder.empty() ? std::filesystem::path(".") : folder);
    scenario.file = file;
    return scenario;
  } catch (const InputError& e) {
    // ReadScenario's messages name only the place in the document, so the file is put in front
    // here. The two throws above lie outside this try block and do not get the prefix twice.
    throw InputError(prefix + e.what());
  }
}
