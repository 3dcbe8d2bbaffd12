// The files the sim writes into the plug-in folder, and the reading of them,
// apart from the scenario so a script step can read them without including
// the scenario that includes the script.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A file the sim writes into the plug-in folder: before loading the plug-in
// ("pluginFiles" of the scenario) or during the run (a "pluginFiles" step).
struct SeedFile {
  std::string name;  // relative to the plug-in folder
  std::string bytes;
};
// Reads a "pluginFiles" object: names inside the folder, each a text (its
// bytes) or a JSON object or list (written indented). Throws InputError.
std::vector<SeedFile> ReadPluginFiles(const nlohmann::json& value, const std::string& path);

// Checks that `name` is a file inside the plug-in folder (relative, no "."
// or "..", not a folder). Throws InputError at `path`.
void CheckSeedName(const std::string& name, const std::string& path);
