// The scenario's script: steps at given times, each with one action. Reading
// checks every step fully, so a broken step stops the run before the plug-in
// is loaded.
#pragma once

#include <optional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/screens.h"
#include "sim/sector.h"
#include "sim/wait_step.h"

// The controller the host reports as "myself". A step changes only the
// members it names.
struct ControllerState {
  bool valid = false;  // false: ControllerMyself returns no controller
  std::string callsign;
  std::string name;
  bool isController = true;
  int facility = 0;
  int rating = 0;
};
struct ControllerPatch {
  std::optional<bool> valid;
  std::optional<std::string> callsign;
  std::optional<std::string> name;
  std::optional<bool> isController;
  std::optional<int> facility;
  std::optional<int> rating;
};
void ApplyControllerPatch(ControllerState& controller, const ControllerPatch& patch);
nlohmann::json DescribeController(const ControllerState& controller);
// Reads a "controller" object. Throws InputError.
ControllerPatch ReadControllerPatch(const nlohmann::json& value, const std::string& path);

struct ChatStep {
  std::string line;
};
struct TagFunctionStep {
  std::string callsign;
  int function = 0;
  std::string item;
};
struct ConnectionTypeStep {
  int type = 0;
};
struct ControllerStep {
  ControllerPatch patch;
};
struct ActiveStep {
  ActiveSetup setup;
};
struct ExpectStep {
  std::string pattern;
  std::regex regex;
  double within = 0;
};
struct AdvanceClockStep {
  double seconds = 0;
};
struct PopupEditStep {
  std::string text;
};
struct PopupSelectStep {
  std::string item;
};
struct ScreenStep {
  std::string key;  // the step's key, for messages
  ScreenAction action;
};

using StepAction = std::variant<ChatStep, TagFunctionStep, ConnectionTypeStep, ControllerStep,
                                ActiveStep, ExpectStep, AdvanceClockStep, PopupEditStep,
                                PopupSelectStep, ScreenStep, WaitForStep>;

struct ScriptStep {
  double at = 0;      // scenario seconds
  std::string where;  // "script[3]", for messages
  StepAction action;
  nlohmann::json source;  // the step as written, for the host's record
};

// Reads the "script" list; steps keep their order and are sorted by time
// (stable, so steps at the same time run in the order written). `sector`
// checks "active" steps, `callsigns` the aircraft of "tagFunction" steps.
// Throws InputError.
std::vector<ScriptStep> ReadScript(const nlohmann::json& value, const std::string& path,
                                   double duration, const Sector& sector,
                                   const std::vector<std::string>& callsigns);

// Connection types the host knows: 0 (none) to 6 (sweatbox).
int ReadConnectionType(const nlohmann::json& value, const std::string& path);
