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

#include "sim/movement.h"
#include "sim/screens.h"
#include "sim/sector.h"
#include "sim/seed_files.h"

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
  std::string screen;  // whose drawn tag is clicked; "" for the first that shows it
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
// Holds the rest of the script until a line of a file in the plug-in folder
// matches (searched anywhere in the line), at most `within` seconds.
struct WaitForStep {
  std::string file;  // relative to the plug-in folder
  std::string pattern;
  std::regex regex;
  int count = 1;  // holds once this many lines match
  double within = 0;
};
// Ends the run at its time, once every expectation opened before it is
// settled: the last step of a script whose checks are done before its
// duration, so the run lasts no longer than what it checks.
struct EndStep {};
struct PopupEditStep {
  std::string text;
};
struct PopupSelectStep {
  std::string item;
};
// A controller's clearance for a generated aircraft.
struct ClearStep {
  std::string callsign;
  Clearance clearance = Clearance::kTaxi;
};
struct GroundStateStep {
  std::string callsign;
  std::string state;
};
// The members of a flight plan a step changes; the others stay.
struct FlightPlanPatch {
  std::optional<std::string> origin;
  std::optional<std::string> destination;
  std::optional<std::string> aircraftType;
  std::optional<char> wake;  // 0 for none
  std::optional<std::string> departureRunway;
  std::optional<std::string> arrivalRunway;
};
struct FlightPlanStep {
  std::string callsign;
  FlightPlanPatch patch;
};
// Takes the aircraft off the scope, or puts it back, from the step on (within
// its own "appearAt" .. "disappearAt").
struct OnScopeStep {
  std::string callsign;
  bool on = true;
};
struct PluginFilesStep {
  std::vector<SeedFile> files;
};
struct ScreenStep {
  std::string key;  // the step's key, for messages
  ScreenAction action;
};

using StepAction = std::variant<ChatStep, TagFunctionStep, ConnectionTypeStep, ControllerStep,
                                ActiveStep, ExpectStep, AdvanceClockStep, PopupEditStep,
                                PopupSelectStep, PluginFilesStep, ScreenStep, ClearStep, GroundStateStep,
                                FlightPlanStep, OnScopeStep, WaitForStep, EndStep>;

struct ScriptStep {
  double at = 0;      // scenario seconds
  std::string where;  // "script[3]", for messages
  StepAction action;
  nlohmann::json source;  // the step as written, for the host's record
};

// What the script may say of the scenario's aircraft.
struct ScriptAircraft {
  std::string callsign;
  bool hasFlightPlan = false;
  bool hasMovement = false;
};

// Reads the "script" list; steps keep their order and are sorted by time
// (stable, so steps at the same time run in the order written). `sector`
// checks "active" steps, `aircraft` the callsigns of the steps that name
// one. Throws InputError.
std::vector<ScriptStep> ReadScript(const nlohmann::json& value, const std::string& path,
                                   double duration, const Sector& sector,
                                   const std::vector<ScriptAircraft>& aircraft);

// Connection types the host knows: 0 (none) to 6 (sweatbox).
int ReadConnectionType(const nlohmann::json& value, const std::string& path);
