// A ground-radar plug-in loaded beside the plug-in under test, as the host's
// process shows it: a module in a folder of its own that holds the
// scenario's ground-map text files. Scenario key "groundRadar":
//
//   "groundRadar": {"folder": "GRplugin", "module": "GRplugin.dll",
//                   "maps": ["../airports/KROC/groundmap.txt",
//                            {"file": "extra.txt", "as": "more/extra.txt"}]}
//
// "folder" (default "GRplugin") is made in the output folder, "module"
// (default "GRplugin.dll") is written there as an empty file, and each map
// file (relative to the scenario) is copied in under its own name or under
// "as" (a name inside the folder, one sub-folder deep at most).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct GroundRadarMap {
  std::filesystem::path source;  // the file the scenario names
  std::string name;              // where it lands, relative to the folder
};

struct GroundRadarSpec {
  bool present = false;  // the scenario has "groundRadar"
  std::string folder = "GRplugin";
  std::string module = "GRplugin.dll";
  std::vector<GroundRadarMap> maps;
};

// Reads the "groundRadar" object; map files are checked to exist. Throws
// InputError naming the place.
GroundRadarSpec ReadGroundRadar(const nlohmann::json& value, const std::string& path,
                                const std::filesystem::path& scenarioFolder);

// Makes the folder afresh in `outDir` with the module and the map files.
// Returns the module's path. Throws InputError naming the file that failed.
std::string MakeGroundRadarFolder(const GroundRadarSpec& spec, const std::string& outDir);
