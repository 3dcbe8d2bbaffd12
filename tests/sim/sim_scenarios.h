// Small scenarios for the simulated host's end-to-end tests.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

inline std::string KrocSectorFile() { return std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/sector.json"; }
inline std::string ProbePlugIn() { return std::string(VARNOKE_BIN_DIR) + "/sim-probe.so"; }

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
