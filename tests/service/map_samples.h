// Pieces of airport-map documents shared by the service tests.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "support/json_file.h"
#include "support/test_paths.h"

// The holds map of a sample airport of data/airports.
inline nlohmann::json SampleHolds(const std::string& airport) {
  return ReadJsonFile(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/" + airport + "/holds.json");
}

// Two nodes in [latitude, longitude] form, near EDDF.
inline nlohmann::json Nodes() { return nlohmann::json::array({{50.1, 8.6}, {50.2, 8.7}}); }
