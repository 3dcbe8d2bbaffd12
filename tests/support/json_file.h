// Reading a whole JSON file, for tests and benchmarks.
#pragma once

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

// The file's JSON; throws nlohmann::json::parse_error when the file is
// missing or is not JSON.
inline nlohmann::json ReadJsonFile(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}
