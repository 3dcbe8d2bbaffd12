// The configuration, the lead-on tuning and the pilot roster through the
// simulated host: the real plug-in file loaded from an empty plug-in folder
// against the local service. Its first pass reads each once, without a
// token, and none of them again before its period (5 min, 10 min, 15 s) -
// longer than the whole run. (The periods themselves, the log lines and the
// values applied are shown with the clock moved, in plugin_config_e2e_test:
// a scenario plays on a fixed time line and cannot wait for a pass.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

TEST(PlugInConfigSim, TheFirstPassReadsEachOnceWithoutAToken) {
  TempDir dir;
  LocalService service;
  const json row = {{"label", "Stand list"}, {"url", "https://varnoke.example/stands"}};
  service.act({{"action", "config"}, {"rev", "c1"}, {"config", {{"menu", json::array({row})}}}});
  service.act({{"action", "leadparams"}, {"rev", "t1"}, {"params", {{"sideDeg", 120}}}});
  const json scenario = {{"name", "plug-in configuration"},
                         {"duration", 6.0},
                         {"timerPeriod", 1.0},
                         {"controller", {{"callsign", "EDDF_TWR"}, {"isController", true}, {"facility", 4}}},
                         {"connectionType", 1},
                         {"sector", {EddfSectorEntry()}},
                         {"pluginFiles", {{"settings.json", {{"log", true}}}}},
                         {"script", json::array()}};
  SimRunOptions options;
  options.servicePort = service.port();
  options.caFile = service.caFile();
  const SimRun run = RunSim(scenario, dir.File("run"), options);
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  for (const char* path : {"/api/es/config", "/api/es/leadparams", "/api/varnoke-active"}) {
    const std::vector<json> reads = service.RequestsTo("GET", path);
    ASSERT_EQ(reads.size(), 1u) << path;
    EXPECT_EQ(reads[0]["status"], 200) << path;
    EXPECT_EQ(reads[0]["headers"].count("authorization"), 0u) << path;
  }
}

}  // namespace
