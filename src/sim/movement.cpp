/*
 * Reads a scenario's "movement" object into a MovementSpec and maps clearances to their names and
 * ground states. ReadMovement first settles the kind, then refuses keys that do not belong to it,
 * and last reads the values, with ReadPlace and ReadTimes handling the nested ones. Names of
 * places, runways and exits are stored unresolved, since no airport data is at hand here; the
 * planner looks them up and uses the stored paths in its own errors.
 */
#include "sim/movement.h"

#include <algorithm>

#include "sim/json_reader.h"

using nlohmann::json;

namespace {

// Indexed by the numeric value of Clearance, so the order must match the enum: kLineUp is 2 and
// gives "lineup".
constexpr std::array<std::string_view, kClearanceKinds> kClearanceNames = {"push", "taxi", "lineup", "takeoff",
                                                                          "cross"};

PlaceSpec ReadPlace(const json& value, const std::string& path) {
  PlaceSpec place;
  place.path = path;
  if (value.is_string()) {
    place.name = value.get<std::string>();
    // An empty name marks a position in PlaceSpec, so accepting "" would silently place the
    // aircraft at the default point.
    if (place.name.empty()) FailAt(path, "must not be empty");
    return place;
  }
  if (value.is_array()) {
    ReadLatLon(value, path, &place.point.lat, &place.point.lon);
    return place;
  }
  FailAt(path, "a gate's name, a taxi network node's id or [latitude, longitude]", value);
}

// A single number is shorthand for a list of one: 30 and [30] give the same result. An empty list
// is accepted and gives no times.
std::vector<double> ReadTimes(const json& value, const std::string& path) {
  std::vector<double> times;
  if (value.is_number()) {
    times.push_back(ReadNumber(value, path));
  } else {
    const json& list = ReadArray(value, path);
    for (std::size_t i = 0; i < list.size(); ++i) times.push_back(ReadNumber(list[i], ElementPath(path, i)));
  }
  // Checked after reading, so the error names the whole entry and not the element at fault. Zero
  // is allowed.
  for (double t : times)
    if (!(t >= 0)) FailAt(path, "clearance times must not be negative");
  // The scenario may list times in any order, but MovementSpec promises them sorted; duplicates
  // stay.
  std::sort(times.begin(), times.end());
  return times;
}

}  // namespace

std::string_view ClearanceName(Clearance clearance) { return kClearanceNames[static_cast<std::size_t>(clearance)]; }

// The match is exact, including case. An unknown name gives nullopt, which leaves the error
// message to the caller.
std::optional<Clearance> ClearanceNamed(std::string_view name) {
  for (std::size_t i = 0; i < kClearanceKinds; ++i)
    if (kClearanceNames[i] == name) return static_cast<Clearance>(i);
  return std::nullopt;
}

std::string ClearanceNameList() {
  std::string list;
  for (std::string_view name : kClearanceNames) list += (list.empty() ? "\"" : ", \"") + std::string(name) + "\"";
  return list;
}

std::string_view GroundStateOf(Clearance clearance) {
  switch (clearance) {
    case Clearance::kPush: return "PUSH";
    case Clearance::kTaxi: return "TAXI";
    case Clearance::kLineUp: return "LINEUP";
    case Clearance::kTakeOff: return "DEPA";
    // A crossing has no ground state of its own, and the empty text tells the caller so.
    case Clearance::kCross: return "";
  }
  return "";
}

MovementSpec ReadMovement(const json& value, const std::string& path) {
  JsonObject object(value, path);
  object.AllowOnly({"kind", "airport", "from", "to", "runway", "pushback", "exit", "final", "taxiSpeed",
                    "clearances"});
  MovementSpec movement;
  movement.path = path;
  const std::string kind = object.Text("kind", "what the aircraft does: \"depart\", \"arrive\", \"cross\" or \"taxi\"");
  if (kind == "depart") movement.kind = MovementKind::kDepart;
  else if (kind == "arrive") movement.kind = MovementKind::kArrive;
  else if (kind == "cross") movement.kind = MovementKind::kCross;
  else if (kind == "taxi") movement.kind = MovementKind::kTaxi;
  else FailAt(object.PathOf("kind"), "expected \"depart\", \"arrive\", \"cross\" or \"taxi\", found \"" + kind + "\"");

  const bool departs = movement.kind == MovementKind::kDepart;
  const bool arrives = movement.kind == MovementKind::kArrive;
  // Refuses a key that is present but does not suit the kind. Absence is dealt with further down,
  // where "from" and "to" are required of the kinds that may have them.
  auto only = [&](std::string_view key, bool allowed, const char* who) {
    if (object.Has(key) && !allowed) FailAt(object.PathOf(key), std::string("only ") + who + " have this");
  };
  only("from", !arrives, "departures, crossings and taxiing aircraft (an arrival comes from its final)");
  only("to", !departs, "arrivals, crossings and taxiing aircraft (a departure goes to its runway)");
  only("runway", movement.kind != MovementKind::kTaxi, "departures, arrivals and crossings");
  only("pushback", departs, "departures");
  only("exit", arrives, "arrivals");
  only("final", arrives, "arrivals");

  movement.airport = object.TextOr("airport", "");
  if (object.Has("from")) movement.from = ReadPlace(object.value().at("from"), object.PathOf("from"));
  else if (!arrives) FailAt(object.PathOf("from"), "required, where the aircraft starts");
  if (object.Has("to")) movement.to = ReadPlace(object.value().at("to"), object.PathOf("to"));
  else if (!departs) FailAt(object.PathOf("to"), "required, where the aircraft goes");
  movement.runway = object.TextOr("runway", "");
  // Left unset when absent, because the planner then decides by itself: it pushes back from a gate
  // unless the aircraft is light. The fallback of true is never used, as the key is known to be
  // present.
  if (object.Has("pushback")) movement.pushback = object.BoolOr("pushback", true);
  movement.exit = object.TextOr("exit", "");
  movement.finalNm = object.NumberOr("final", movement.finalNm);
  // Runs for all kinds; those without "final" keep the default of 2, which passes.
  if (!(movement.finalNm >= 0.5 && movement.finalNm <= 20))
    FailAt(object.PathOf("final"), "must be within 0.5..20 nautical miles");
  if (object.Has("taxiSpeed")) {
    // Stays unset when the key is absent, so the range check applies to given speeds alone and the
    // 0 is never used.
    movement.taxiSpeedKt = object.NumberOr("taxiSpeed", 0);
    if (!(*movement.taxiSpeedKt >= 5 && *movement.taxiSpeedKt <= 30))
      FailAt(object.PathOf("taxiSpeed"), "must be within 5..30 knots");
  }
  if (object.Has("clearances")) {
    const std::string clearancesPath = object.PathOf("clearances");
    // Constructing this refuses anything but an object before the loop walks its members.
    JsonObject clearances(object.value().at("clearances"), clearancesPath);
    for (const auto& item : object.value().at("clearances").items()) {
      const std::optional<Clearance> kind = ClearanceNamed(item.key());
      if (!kind)
        FailAt(MemberPath(clearancesPath, item.key()), "unknown clearance (expected one of " + ClearanceNameList() + ")");
      // The enum value picks the slot, so {"taxi": [90, 30]} fills slot 1 with 30, 90. Kinds not
      // mentioned keep an empty list.
      movement.clearances[static_cast<std::size_t>(*kind)] =
          ReadTimes(item.value(), MemberPath(clearancesPath, item.key()));
    }
  }
  return movement;
}
