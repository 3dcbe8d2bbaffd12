/*
 * Reads a scenario's script into steps that are checked and sorted by time. ReadScript finds the
 * one action key of each step and hands its value to ReadAction, which picks the reader for that
 * key and passes screen keys on to ReadScreenStep. Readers check callsigns and airports against
 * the aircraft list and the sector, so both must be complete before the script is read. The
 * controller functions stand beside this: one reads a patch, one applies it to a ControllerState
 * and one writes that state back as JSON.
 */
#include "sim/script.h"

#include <algorithm>

#include "sim/json_reader.h"

using nlohmann::json;

// Each test asks whether the optional holds a value, not what the value is. A patch with facility
// 0 and an empty name therefore sets both, while members the patch leaves out keep their state.
void ApplyControllerPatch(ControllerState& controller, const ControllerPatch& patch) {
  if (patch.valid) controller.valid = *patch.valid;
  if (patch.callsign) controller.callsign = *patch.callsign;
  if (patch.name) controller.name = *patch.name;
  if (patch.isController) controller.isController = *patch.isController;
  if (patch.facility) controller.facility = *patch.facility;
  if (patch.rating) controller.rating = *patch.rating;
}

// The member names are the ones ReadControllerPatch accepts, so a change to a name belongs in both
// places.
json DescribeController(const ControllerState& controller) {
  return {{"valid", controller.valid},       {"callsign", controller.callsign},
          {"name", controller.name},         {"isController", controller.isController},
          {"facility", controller.facility}, {"rating", controller.rating}};
}

// Has decides whether a member enters the patch; without that test the fallbacks would overwrite
// state the step never mentioned. An empty object is accepted and changes nothing.
ControllerPatch ReadControllerPatch(const json& value, const std::string& path) {
  JsonObject object(value, path);
  object.AllowOnly({"callsign", "isController", "facility", "valid", "name", "rating"});
  ControllerPatch patch;
  if (object.Has("valid")) patch.valid = object.BoolOr("valid", true);
  if (object.Has("callsign")) patch.callsign = object.TextOr("callsign", "");
  if (object.Has("name")) patch.name = object.TextOr("name", "");
  if (object.Has("isController")) patch.isController = object.BoolOr("isController", true);
  if (object.Has("facility")) {
    patch.facility = object.IntegerOr("facility", 0);
    if (*patch.facility < 0 || *patch.facility > 6)
      FailAt(object.PathOf("facility"), "must be within 0..6 (0 observer .. 4 tower .. 6 centre)");
  }
  if (object.Has("rating")) {
    patch.rating = object.IntegerOr("rating", 0);
    // Only the lower end is limited; 0 is allowed.
    if (*patch.rating < 0) FailAt(object.PathOf("rating"), "must not be negative");
  }
  return patch;
}

int ReadConnectionType(const json& value, const std::string& path) {
  const int type = ReadInteger(value, path);
  if (type < 0 || type > 6)
    FailAt(path, "must be within 0..6 (0 none, 1 direct, 2 via proxy, 3..6 simulator, playback, sweatbox)");
  return type;
}

namespace {

// Serves only the error messages. What is accepted is decided by ReadAction and IsScreenStepKey,
// so a new step key has to be added there as well as here.
const char* const kStepKeys[] = {"chat",       "tagFunction",  "connectionType", "controller",
                                 "active",     "expect",       "advanceClock",   "popupEdit",
                                 "popupSelect", "click",       "clickAt",        "drag",
                                 "hover",      "wheel",        "openScreen",     "closeScreen",
                                 "resizeScreen", "snapshot",   "clear",          "groundState",
                                 "flightPlan",  "onScope",     "pluginFiles",    "waitFor",
                                 "end"};

// Gives the keys quoted and separated by commas, starting "chat", "tagFunction"; the empty list
// marks the first key, which gets no comma.
std::string StepKeyList() {
  std::string list;
  for (const char* key : kStepKeys) list += (list.empty() ? "\"" : ", \"") + std::string(key) + "\"";
  return list;
}

// The aircraft a step names; InputError unless it is in "traffic".
const ScriptAircraft& NamedAircraft(const JsonObject& object, const std::vector<ScriptAircraft>& aircraft,
                                    const char* what) {
  // The result refers into the caller's vector, so it holds only while that vector is unchanged;
  // the step readers copy the callsign out of it. If a callsign occurs twice, the first entry is
  // returned.
  const std::string callsign = object.Text("callsign", what);
  for (const ScriptAircraft& a : aircraft)
    if (a.callsign == callsign) return a;
  FailAt(object.PathOf("callsign"), "no aircraft \"" + callsign + "\" in \"traffic\"");
}

// Works in two passes so that an unknown callsign and a missing flight plan give different
// messages. The second pass looks at each entry with the callsign, so one with a plan is found
// even when an earlier entry of the same name has none.
const ScriptAircraft& AircraftWithPlan(const JsonObject& object, const std::vector<ScriptAircraft>& aircraft) {
  const ScriptAircraft& named = NamedAircraft(object, aircraft, "the aircraft whose flight plan changes");
  for (const ScriptAircraft& a : aircraft)
    if (a.callsign == named.callsign && a.hasFlightPlan) return a;
  FailAt(object.PathOf("callsign"), "\"" + named.callsign + "\" has no flight plan; give it \"flightPlan\"");
}

TagFunctionStep ReadTagFunction(const json& value, const std::string& path,
                                const std::vector<ScriptAircraft>& aircraft) {
  JsonObject object(value, path);
  object.AllowOnly({"callsign", "function", "item", "screen"});
  TagFunctionStep step;
  step.callsign = NamedAircraft(object, aircraft, "the aircraft whose tag is used").callsign;
  // The id is only read as an integer. The script is read before the plug-in is loaded, so it
  // cannot be compared with anything the plug-in offers.
  step.function = ReadInteger(object.Required("function", "the tag function's id"), object.PathOf("function"));
  step.item = object.TextOr("item", "");
  step.screen = object.TextOr("screen", "");
  return step;
}

ClearStep ReadClear(const json& value, const std::string& path, const std::vector<ScriptAircraft>& aircraft) {
  JsonObject object(value, path);
  object.AllowOnly({"callsign", "for"});
  ClearStep step;
  step.callsign = NamedAircraft(object, aircraft, "the aircraft cleared").callsign;
  // One entry with this callsign and a movement is enough, whatever other entries of the same name
  // hold.
  bool moves = false;
  for (const ScriptAircraft& a : aircraft) moves = moves || (a.callsign == step.callsign && a.hasMovement);
  if (!moves)
    FailAt(object.PathOf("callsign"), "\"" + step.callsign + "\" has no \"movement\"; only generated traffic takes clearances");
  const std::string what = object.Text("for", "what the aircraft is cleared for");
  const std::optional<Clearance> clearance = ClearanceNamed(what);
  // The optional is empty for an unknown name, so this test has to come before the dereference
  // below.
  if (!clearance)
    FailAt(object.PathOf("for"), "unknown clearance \"" + what + "\" (expected one of " + ClearanceNameList() + ")");
  step.clearance = *clearance;
  return step;
}

GroundStateStep ReadGroundState(const json& value, const std::string& path,
                                const std::vector<ScriptAircraft>& aircraft) {
  JsonObject object(value, path);
  object.AllowOnly({"callsign", "state"});
  GroundStateStep step;
  // A flight plan is a precondition for a ground state: an aircraft without one is refused here,
  // not during the run.
  step.callsign = AircraftWithPlan(object, aircraft).callsign;
  step.state = object.Text("state", "the new ground state, e.g. \"TAXI\"");
  return step;
}

FlightPlanStep ReadFlightPlanStep(const json& value, const std::string& path,
                                  const std::vector<ScriptAircraft>& aircraft) {
  JsonObject object(value, path);
  object.AllowOnly({"callsign", "origin", "destination", "type", "wake", "departureRunway", "arrivalRunway"});
  FlightPlanStep step;
  step.callsign = AircraftWithPlan(object, aircraft).callsign;
  // A reference, so that the assignments below land in the step that is returned.
  FlightPlanPatch& patch = step.patch;
  // A member that is present but empty is a change in its own right: "origin": "" sets the origin
  // to empty text, while leaving "origin" out keeps the old one.
  if (object.Has("origin")) patch.origin = object.TextOr("origin", "");
  if (object.Has("destination")) patch.destination = object.TextOr("destination", "");
  if (object.Has("type")) patch.aircraftType = object.TextOr("type", "");
  if (object.Has("wake")) {
    const std::string wake = object.TextOr("wake", "");
    if (wake.size() > 1) FailAt(object.PathOf("wake"), "expected one letter (L, M, H, J) or \"\"");
    // Three cases stay apart: no "wake" leaves the optional empty, "" stores 0 for none, and "H"
    // stores the letter H.
    patch.wake = wake.empty() ? 0 : wake[0];
  }
  if (object.Has("departureRunway")) patch.departureRunway = object.TextOr("departureRunway", "");
  if (object.Has("arrivalRunway")) patch.arrivalRunway = object.TextOr("arrivalRunway", "");
  // The callsign is required and AllowOnly has ruled out unknown members, so a size of 1 means the
  // callsign stands alone. With "type" beside it the size is 2 and the step passes.
  if (object.value().size() == 1) FailAt(path, "changes nothing: give the flight plan members that change");
  return step;
}

// The regular expression (ECMAScript) under `key`, its text in `pattern`.
std::regex ReadRegex(const JsonObject& object, std::string_view key, std::string_view what, std::string& pattern) {
  // The text is kept next to the compiled expression because a std::regex cannot give its source
  // back.
  pattern = object.Text(key, what);
  // Compiling while reading lets a bad pattern stop the scenario before it runs; the library's
  // exception is turned into an error that carries the member's path.
  try {
    return std::regex(pattern, std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    FailAt(object.PathOf(key), "not a valid regular expression: " + std::string(e.what()));
  }
}

ExpectStep ReadExpect(const json& value, const std::string& path) {
  JsonObject object(value, path);
  object.AllowOnly({"chat", "within"});
  ExpectStep step;
  step.regex = ReadRegex(object, "chat", "a regular expression for a chat line", step.pattern);
  // There is no default, so the author has to state a limit; 0 is accepted and, unlike in
  // ReadWaitFor, there is no upper bound.
  step.within = object.Number("within", "the seconds the line may take to appear");
  if (!(step.within >= 0)) FailAt(object.PathOf("within"), "must not be negative");
  return step;
}

WaitForStep ReadWaitFor(const json& value, const std::string& path) {
  JsonObject object(value, path);
  object.AllowOnly({"file", "line", "count", "within"});
  WaitForStep step;
  step.file = object.Text("file", "a file of the plug-in folder, such as \"varnoke.log\"");
  CheckSeedName(step.file, object.PathOf("file"));
  step.regex = ReadRegex(object, "line", "a regular expression for a line of the file", step.pattern);
  // Without "count" the first matching line is enough; with 3 the wait holds until three lines
  // match.
  step.count = object.IntegerOr("count", 1);
  if (step.count < 1) FailAt(object.PathOf("count"), "must be at least 1");
  step.within = object.Number("within", "the seconds the line may take to appear");
  // Both 0 and 3600 pass. The rest of the script stands still during this wait, so the limit also
  // caps how long one step can hold it up.
  if (!(step.within >= 0 && step.within <= 3600)) FailAt(object.PathOf("within"), "must be within 0..3600 seconds");
  return step;
}

OnScopeStep ReadOnScope(const json& value, const std::string& path, const std::vector<ScriptAircraft>& aircraft) {
  JsonObject object(value, path);
  object.AllowOnly({"callsign", "on"});
  OnScopeStep step;
  step.callsign = NamedAircraft(object, aircraft, "the aircraft taken off the scope or put back").callsign;
  // "on" has no default and takes only a real boolean, so 1 or "true" fails. Has must be asked
  // first: at() throws the JSON library's own exception for a missing key, which would lack the
  // path.
  if (!object.Has("on") || !value.at("on").is_boolean())
    FailAt(object.PathOf("on"), "must be true (back on the scope) or false (off it)");
  step.on = value.at("on").get<bool>();
  return step;
}

// Compares the key with each known one and returns from the branch that matches; a key that
// matches none reaches the error at the end. Only readers that look up names are given the sector
// or the aircraft.
StepAction ReadAction(const std::string& key, const json& value, const std::string& path,
                      const Sector& sector, const std::vector<ScriptAircraft>& aircraft) {
  if (key == "chat") return ChatStep{ReadText(value, path)};
  if (key == "tagFunction") return ReadTagFunction(value, path, aircraft);
  if (key == "clear") return ReadClear(value, path, aircraft);
  if (key == "groundState") return ReadGroundState(value, path, aircraft);
  if (key == "flightPlan") return ReadFlightPlanStep(value, path, aircraft);
  if (key == "onScope") return ReadOnScope(value, path, aircraft);
  if (key == "connectionType") return ConnectionTypeStep{ReadConnectionType(value, path)};
  if (key == "controller") return ControllerStep{ReadControllerPatch(value, path)};
  if (key == "active") return ActiveStep{ReadActiveSetup(value, path, sector)};
  if (key == "expect") return ReadExpect(value, path);
  if (key == "advanceClock") {
    const double seconds = ReadNumber(value, path);
    if (!(seconds >= 0 && seconds <= 1e6))
      FailAt(path, "must be within 0..1000000 seconds (the clock never goes back)");
    return AdvanceClockStep{seconds};
  }
  if (key == "waitFor") return ReadWaitFor(value, path);
  if (key == "end") {
    // false is refused, not taken as "no end". The type test comes first because get<bool>()
    // throws the library's own type error for anything but a boolean.
    if (!value.is_boolean() || !value.get<bool>()) FailAt(path, "must be true");
    return EndStep{};
  }
  if (key == "popupEdit") return PopupEditStep{ReadText(value, path)};
  if (key == "popupSelect") return PopupSelectStep{ReadText(value, path)};
  if (key == "pluginFiles") return PluginFilesStep{ReadPluginFiles(value, path)};
  // This test provides what ReadScreenStep relies on, as its last branch takes whatever key is
  // left for "resizeScreen". The key is stored too, since the action alone does not hold its text.
  if (IsScreenStepKey(key)) return ScreenStep{key, ReadScreenStep(key, value, path)};
  FailAt(path, "unknown step (expected one of " + StepKeyList() + ")");
}

}  // namespace

std::vector<ScriptStep> ReadScript(const json& value, const std::string& path, double duration,
                                   const Sector& sector, const std::vector<ScriptAircraft>& aircraft) {
  const json& list = ReadArray(value, path);
  std::vector<ScriptStep> steps;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string where = ElementPath(path, i);
    JsonObject object(list[i], where);
    ScriptStep step;
    // Holds the index as written, so messages still point to the right entry after the sort below
    // has moved the step.
    step.where = where;
    step.source = list[i];
    step.at = object.Number("at", "the step's time in seconds since the start");
    // A step may fall exactly on the duration: with 60, a time of 60 passes and 60.5 fails.
    // Printing through json gives "60.0" where std::to_string would give "60.000000".
    if (!(step.at >= 0 && step.at <= duration))
      FailAt(object.PathOf("at"), "must be within 0.." + json(duration).dump() + " (the scenario's duration)");
    // Every member except "at" counts as an action. A misspelt key on its own thus ends as an
    // unknown step in ReadAction, and one beside a valid key is reported as a second action.
    std::vector<std::string> actions;
    for (const auto& item : list[i].items())
      if (item.key() != "at") actions.push_back(item.key());
    if (actions.empty()) FailAt(where, "no action (expected one of " + StepKeyList() + ")");
    if (actions.size() > 1) {
      std::string found;
      for (const std::string& key : actions) found += (found.empty() ? "\"" : ", \"") + key + "\"";
      FailAt(where, "one action per step, found " + found);
    }
    step.action = ReadAction(actions[0], list[i].at(actions[0]), object.PathOf(actions[0]), sector, aircraft);
    steps.push_back(std::move(step));
  }
  // Stability matters for the check below as well: at equal times, the written order decides
  // whether a step comes before or after the end.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const ScriptStep& a, const ScriptStep& b) { return a.at < b.at; });
  // Needs the sorted list. With "end" at 10, a chat step at 10 passes if written before it and
  // fails if written after it. A second "end" also counts as a step after the first, so a script
  // has one at most.
  const auto end = std::find_if(steps.begin(), steps.end(),
                                [](const ScriptStep& step) { return std::holds_alternative<EndStep>(step.action); });
  if (end != steps.end() && end + 1 != steps.end())
    FailAt((end + 1)->where, "comes after the run's end (" + end->where + "), so it would never run");
  return steps;
}
