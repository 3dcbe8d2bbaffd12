// The configuration, the lead-on tuning and the pilot roster through the
// simulated host: the real plug-in file loaded from an empty plug-in folder
// (logging on) against the local service. The first pass reads each once
// without a token. The service fails the first configuration and tuning
// reads: the worker's first pass comes before the first timer call reads
// settings.json and turns the log on, and the reads that succeed later are
// the ones whose lines the log then holds. Moving the clock 10 min on brings
// each again, once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

TEST(PlugInConfigSim, FirstPassReadsEachOnceAndAFailedReadWaitsItsWholePeriod) {
  TempDir dir;
  LocalService service;
  const json row = {{"label", "Stand list"}, {"url", "https://varnoke.example/stands"}};
  service.act({{"action", "config"},
               {"rev", "c1"},
               {"config", {{"statePushSec", 2}, {"menu", json::array({row})}}}});
  service.act({{"action", "leadparams"}, {"rev", "t1"}, {"params", {{"reachM", 99}, {"sideDeg", 120}}}});
  for (const char* path : {"/api/es/config", "/api/es/leadparams"}) {
    service.addFault({{"method", "GET"}, {"path", path}, {"count", 1}, {"status", 503}});
  }
  const json scenario = {
      {"name", "plug-in configuration"},
      {"duration", 5.0},
      {"timerPeriod", 1.0},
      {"controller", {{"callsign", "EDDF_TWR"}, {"isController", true}, {"facility", 4}}},
      {"connectionType", 1},
      {"sector", {EddfSectorEntry()}},
      {"pluginFiles", {{"settings.json", {{"log", true}}}}},
      // Half-way, well after the first pass and well before the run ends.
      {"script", {{{"at", 2.5}, {"advanceClock", 601}}}}};
  SimRunOptions options;
  options.servicePort = service.port();
  options.caFile = service.caFile();
  const SimRun run = RunSim(scenario, dir.File("run"), options);
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const std::string log = dir.File("run/plugin/varnoke.log");
  EXPECT_EQ(ProductLogLines(log, "es config rev"),
            (std::vector<std::string>{"es config rev c1: leadOffAuthority=scope statePushSec=5 groundUpload=1 menu=1"}))
      << ReadFileOrEmpty(log);
  EXPECT_EQ(ProductLogLines(log, "lead-on tuning rev"),
            (std::vector<std::string>{"lead-on tuning rev t1: reach 400  side 120  cone 80  maxGs 45  atBar 150  "
                                      "close 1.0  move 2  ahead 55/60m"}));
  EXPECT_EQ(service.RequestsTo("GET", "/api/es/config").size(), 2u);
  EXPECT_EQ(service.RequestsTo("GET", "/api/es/leadparams").size(), 2u);
  EXPECT_EQ(service.RequestsTo("GET", "/api/varnoke-active").size(), 2u);
  for (const json& request : service.requests()) {
    EXPECT_EQ(request["headers"].count("authorization"), 0u) << request["path"];
  }
}

}  // namespace
