// Scenario pieces and readers of the simulated host's record for the menu's
// end-to-end tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e_lights/test_airport.h"
#include "support/sim_run.h"

// A click on the object of `type` and `id` that the last refresh registered
// (`unregistered`: wherever it is, whether drawn or not).
inline nlohmann::json ClickOn(int type, const std::string& id, bool unregistered = false) {
  nlohmann::json click = {{"screen", "main"}, {"type", type}, {"id", id}};
  if (unregistered) click["unregistered"] = true;
  return click;
}

// The same once a refresh registered the object: the click, and the steps
// after it, wait for what the plug-in must first read from the service.
inline nlohmann::json ClickOnceShown(int type, const std::string& id) {
  return {{"screen", "main"}, {"type", type}, {"id", id}, {"within", 60}};
}

// The chat lines of the run that read `text`.
inline int ChatLines(const SimRun& run, const std::string& text) {
  int count = 0;
  for (const SimChatLine& line : run.chat) count += line.text == text;
  return count;
}

inline nlohmann::json Step(double at, const char* action, nlohmann::json value) {
  return {{"at", at}, {action, std::move(value)}};
}

inline nlohmann::json EddmSectorEntry() {
  return {{"icao", "EDDM"},
          {"arp", {48.3538, 11.7861}},
          {"runways",
           {{{"name", "08L/26R"},
             {"ends",
              {{{"designator", "08L"}, {"lat", 48.3630}, {"lon", 11.7600}},
               {{"designator", "26R"}, {"lat", 48.3710}, {"lon", 11.8150}}}}}}}};
}

// A tower controller at EDDF on an 800 x 600 screen centred on the airport.
inline nlohmann::json MenuScenario(double duration, nlohmann::json settings, nlohmann::json script) {
  return {{"name", "menu"},
          {"duration", duration},
          {"timerPeriod", 1.0},
          {"controller", {{"callsign", "EDDF_TWR"}, {"isController", true}, {"facility", 4}}},
          {"connectionType", 1},
          {"sector", {TestAirportSectorEntry()}},
          {"active", {{"EDDF", {{"dep", {"25C", "18"}}, {"arr", nlohmann::json::array()}}}}},
          {"pluginFiles", {{"varnoke-token.txt", "T1\r\n"}, {"settings.json", std::move(settings)}}},
          {"screens", {{{"name", "main"}, {"width", 800}, {"height", 600}, {"centre", {50.0333, 8.5706}}}}},
          {"script", std::move(script)}};
}

// The refresh requests the plug-in made while it handled the click of the
// script step `step` (between the step and the end of its click call).
inline int RefreshesOfClick(const SimRun& run, int step) {
  const std::string name = "script[" + std::to_string(step) + "]";
  bool inStep = false;
  int refreshes = 0;
  for (const nlohmann::json& event : run.events) {
    const std::string kind = event.value("event", "");
    if (kind == "step") inStep = event.value("step", "") == name;
    else if (inStep && kind == "refreshRequest") ++refreshes;
    else if (inStep && kind == "callback" && event.value("name", "") == "OnScreenObjectClick") break;
  }
  return refreshes;
}

// The objects of the last refresh that ended before `t`, or of the last
// refresh at all with a negative `t`.
inline nlohmann::json ObjectsBefore(const SimRun& run, double t = -1) {
  nlohmann::json objects = nlohmann::json::array();
  for (const nlohmann::json& event : run.events) {
    if (event.value("event", "") != "screenObjects") continue;
    if (t >= 0 && event["t"].get<double>() > t) break;
    objects = event["objects"];
  }
  return objects;
}

// The ids of the command objects (type 7003) among `objects`, in order, each
// once (both refresh phases register the panels).
inline std::vector<std::string> CommandIds(const nlohmann::json& objects) {
  std::vector<std::string> ids;
  for (const nlohmann::json& object : objects)
    if (object["type"] == 7003 && std::find(ids.begin(), ids.end(), object["id"]) == ids.end())
      ids.push_back(object["id"]);
  return ids;
}

// The area [l, t, r, b] of the object `id` among `objects`; null when none.
inline nlohmann::json AreaOf(const nlohmann::json& objects, const std::string& id) {
  for (const nlohmann::json& object : objects)
    if (object["id"] == id) return object["area"];
  return nullptr;
}

// The time of the script step `step` (its event), or -1.
inline double StepTime(const SimRun& run, int step) {
  const std::string name = "script[" + std::to_string(step) + "]";
  for (const nlohmann::json& event : run.events)
    if (event.value("event", "") == "step" && event.value("step", "") == name) return event["t"].get<double>();
  return -1;
}
