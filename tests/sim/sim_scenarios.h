// Small scenarios for the simulated host's end-to-end tests.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/sim_run.h"
#include "support/test_paths.h"

inline std::string KrocSectorFile() { return std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/sector.json"; }
inline std::string ProbePlugIn() { return std::string(VARNOKE_BIN_DIR) + "/sim-probe.so"; }

// Options that run the sim with sim-probe.so in place of the plug-in.
inline SimRunOptions WithProbe() {
  SimRunOptions options;
  options.pluginFile = ProbePlugIn();
  return options;
}

// The run's chat holds exactly this text.
inline bool Said(const SimRun& run, const std::string& text) {
  const std::vector<std::string> texts = run.ChatTexts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The run's chat lines that begin with `prefix`, in order.
inline std::vector<std::string> LinesStartingWith(const SimRun& run, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& text : run.ChatTexts())
    if (text.rfind(prefix, 0) == 0) found.push_back(text);
  return found;
}

// KROC with a tower controller on a direct connection, nothing else.
inline nlohmann::json KrocScenario(double duration) {
  return {{"name", "test"},
          {"duration", duration},
          {"timerPeriod", 1.0},
          {"controller", {{"callsign", "KROC_TWR"}, {"isController", true}, {"facility", 4}}},
          {"connectionType", 1},
          {"sector", {KrocSectorFile()}},
          {"script", nlohmann::json::array()}};
}

// Adds {"at": at, key: value} to the scenario's script.
inline void AddStep(nlohmann::json& scenario, double at, const std::string& key, nlohmann::json value) {
  scenario["script"].push_back({{"at", at}, {key, std::move(value)}});
}
