// The small test airport EDDF of tests/e2e_lights/data, as the plug-in's
// map reader installs it. Used by the light tests and the switch benchmark.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/light_status.h"
#include "state/records.h"
#include "support/json_file.h"
#include "support/test_paths.h"

inline std::string LightsDataDir() { return std::string(VARNOKE_SOURCE_DIR) + "/tests/e2e_lights/data"; }

// The bars of the test airport as the map reader builds them, in their
// initial light state.
inline std::vector<StopBar> TestAirportBars() {
  const nlohmann::json holds = ReadJsonFile(LightsDataDir() + "/EDDF/holds.json");
  const nlohmann::json status = ReadJsonFile(LightsDataDir() + "/EDDF/status.json");
  std::vector<StopBar> bars;
  for (const auto& item : holds["holds"]) {
    StopBar bar;
    bar.airport = "EDDF";
    bar.id = item["id"];
    bar.name = item.value("name", bar.id);
    for (const auto& node : item["nodes"]) bar.nodes.push_back({node[0], node[1]});
    bar.runways = item["runways"].get<std::vector<std::string>>();
    bar.link = item.value("link", "");
    bar.noentry = item.value("noentry", false);
    bar.type = item.value("type", "");
    bar.face = item.value("face", 0.0);
    bar.serverOn = bar.noentry || IsJsonFlagTrue(status, bar.id);
    bar.on = bar.serverOn;
    bars.push_back(std::move(bar));
  }
  return bars;
}

// The test airport as the simulated host's sector file holds it: EDDF with
// the runways 07C/25C and 18/36 that its bars name.
inline nlohmann::json TestAirportSectorEntry() {
  return {{"icao", "EDDF"},
          {"arp", {50.0333, 8.5706}},
          {"runways",
           {{{"name", "07C/25C"},
             {"ends",
              {{{"designator", "07C"}, {"lat", 50.0326}, {"lon", 8.5340}},
               {{"designator", "25C"}, {"lat", 50.0451}, {"lon", 8.5869}}}}},
            {{"name", "18/36"},
             {"ends",
              {{{"designator", "18"}, {"lat", 50.0345}, {"lon", 8.5259}},
               {{"designator", "36"}, {"lat", 50.0011}, {"lon", 8.5265}}}}}}}};
}
