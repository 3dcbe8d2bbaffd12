#include "sim/script.h"

#include <algorithm>

#include "sim/json_reader.h"

using nlohmann::json;

void ApplyControllerPatch(ControllerState& controller, const ControllerPatch& patch) {
  if (patch.valid) controller.valid = *patch.valid;
  if (patch.callsign) controller.callsign = *patch.callsign;
  if (patch.name) controller.name = *patch.name;
  if (patch.isController) controller.isController = *patch.isController;
  if (patch.facility) controller.facility = *patch.facility;
  if (patch.rating) controller.rating = *patch.rating;
}

json DescribeController(const ControllerState& controller) {
  return {{"valid", controller.valid},       {"callsign", controller.callsign},
          {"name", controller.name},         {"isController", controller.isController},
          {"facility", controller.facility}, {"rating", controller.rating}};
}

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

const char* const kStepKeys[] = {"chat",       "tagFunction",  "connectionType", "controller",
                                 "active",     "expect",       "advanceClock",   "popupEdit",
                                 "popupSelect", "click",       "clickAt",        "drag",
                                 "hover",      "wheel",        "openScreen",     "closeScreen",
                                 "resizeScreen", "snapshot",   "waitFor"};

std::string StepKeyList() {
  std::string list;
  for (const char* key : kStepKeys) list += (list.empty() ? "\"" : ", \"") + std::string(key) + "\"";
  return list;
}

TagFunctionStep ReadTagFunction(const json& value, const std::string& path,
                                const std::vector<std::string>& callsigns) {
  JsonObject object(value, path);
  object.AllowOnly({"callsign", "function", "item"});
  TagFunctionStep step;
  step.callsign = object.Text("callsign", "the aircraft whose tag is used");
  if (std::find(callsigns.begin(), callsigns.end(), step.callsign) == callsigns.end())
    FailAt(object.PathOf("callsign"), "no aircraft \"" + step.callsign + "\" in \"traffic\"");
  step.function = ReadInteger(object.Required("function", "the tag function's id"), object.PathOf("function"));
  step.item = object.TextOr("item", "");
  return step;
}

ExpectStep ReadExpect(const json& value, const std::string& path) {
  JsonObject object(value, path);
  object.AllowOnly({"chat", "within"});
  ExpectStep step;
  step.pattern = object.Text("chat", "a regular expression for a chat line");
  try {
    step.regex = std::regex(step.pattern, std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    FailAt(object.PathOf("chat"), "not a valid regular expression: " + std::string(e.what()));
  }
  step.within = object.Number("within", "the seconds the line may take to appear");
  if (!(step.within >= 0)) FailAt(object.PathOf("within"), "must not be negative");
  return step;
}

StepAction ReadAction(const std::string& key, const json& value, const std::string& path,
                      const Sector& sector, const std::vector<std::string>& callsigns) {
  if (key == "chat") return ChatStep{ReadText(value, path)};
  if (key == "tagFunction") return ReadTagFunction(value, path, callsigns);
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
  if (key == "popupEdit") return PopupEditStep{ReadText(value, path)};
  if (key == "popupSelect") return PopupSelectStep{ReadText(value, path)};
  if (key == "waitFor") return ReadWaitFor(value, path);
  if (IsScreenStepKey(key)) return ScreenStep{key, ReadScreenStep(key, value, path)};
  FailAt(path, "unknown step (expected one of " + StepKeyList() + ")");
}

}  // namespace

std::vector<ScriptStep> ReadScript(const json& value, const std::string& path, double duration,
                                   const Sector& sector, const std::vector<std::string>& callsigns) {
  const json& list = ReadArray(value, path);
  std::vector<ScriptStep> steps;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string where = ElementPath(path, i);
    JsonObject object(list[i], where);
    ScriptStep step;
    step.where = where;
    step.source = list[i];
    step.at = object.Number("at", "the step's time in seconds since the start");
    if (!(step.at >= 0 && step.at <= duration))
      FailAt(object.PathOf("at"), "must be within 0.." + json(duration).dump() + " (the scenario's duration)");
    std::vector<std::string> actions;
    for (const auto& item : list[i].items())
      if (item.key() != "at") actions.push_back(item.key());
    if (actions.empty()) FailAt(where, "no action (expected one of " + StepKeyList() + ")");
    if (actions.size() > 1) {
      std::string found;
      for (const std::string& key : actions) found += (found.empty() ? "\"" : ", \"") + key + "\"";
      FailAt(where, "one action per step, found " + found);
    }
    step.action = ReadAction(actions[0], list[i].at(actions[0]), object.PathOf(actions[0]), sector, callsigns);
    steps.push_back(std::move(step));
  }
  std::stable_sort(steps.begin(), steps.end(),
                   [](const ScriptStep& a, const ScriptStep& b) { return a.at < b.at; });
  return steps;
}
