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

// A symbolic link the sim makes in the plug-in folder before loading the
// plug-in ("pluginLinks" of the scenario), as a controller links a file the
// plug-in reads to one kept elsewhere.
struct SeedLink {
  std::string name;    // relative to the plug-in folder
  std::string target;  // relative to the plug-in folder too
};
// Reads a "pluginLinks" object: names inside the folder, each with the name
// of its target, inside the folder as well. Throws InputError.
std::vector<SeedLink> ReadPluginLinks(const nlohmann::json& value, const std::string& path);

// Checks that `name` is a file inside the plug-in folder (relative, no "."
// or "..", not a folder). Throws InputError at `path`.
void CheckSeedName(const std::string& name, const std::string& path);
