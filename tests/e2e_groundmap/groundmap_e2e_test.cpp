// The lighting panel through the simulated host and the real local service:
// the menu's "lightpanel" row pairs and opens the panel, and the airport's ground
// map, built from the ground-radar plug-in's map files beside the host and
// the sector data, reaches the service once; a map the service holds is only
// probed, and a changed map file goes up again with a new hash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"
#include "upload_check.h"

namespace {

using nlohmann::json;

std::string AirportFile(const std::string& icao, const std::string& name) {
  return std::string(VARNOKE_SOURCE_DIR) + "/data/airports/" + icao + "/" + name;
}

// The product button opens the menu; its "lightpanel" row, once a refresh
// registered it, opens the panel.
json MenuButtonClick() { return {{"screen", "main"}, {"type", 7002}, {"id", "vrn"}}; }
json LightPanelRowClick() { return {{"screen", "main"}, {"type", 7003}, {"id", "lightpanel"}, {"within", 30}}; }

// A run that opens the menu at 1.5 s, clicks its "lightpanel" row and waits
// (up to a minute) for the product log line `waitFor`.
json Scenario(const std::string& icao, const json& maps, const std::string& waitFor) {
  return {{"name", "lighting panel " + icao},
          {"duration", 2.0},
          {"timerPeriod", 1.0},
          {"controller", {{"callsign", icao + "_TWR"}, {"isController", true}, {"facility", 4}}},
          {"connectionType", 1},
          {"sector", {AirportFile(icao, "sector.json")}},
          {"pluginFiles", {{"varnoke-token.txt", "T1\r\n"}, {"settings.json", {{"log", true}}}}},
          {"groundRadar", {{"maps", maps}}},
          {"screens", {{{"name", "main"}, {"width", 400}, {"height", 300}}}},
          {"script",
           {{{"at", 1.5}, {"click", MenuButtonClick()}},
            {{"at", 1.6}, {"click", LightPanelRowClick()}},
            {{"at", 1.6}, {"waitFor", {{"file", "varnoke.log"}, {"line", waitFor}, {"within", 60}}}}}}};
}

class GroundMapEndToEnd : public ::testing::TestWithParam<std::string> {
 protected:
  SimRun Run(const json& scenario, const std::string& name) {
    SimRunOptions options;
    options.servicePort = service_.port();
    options.caFile = service_.caFile();
    return RunSim(scenario, dir_.File(name), options);
  }
  std::vector<json> Ground(std::uint64_t since) const { return service_.RequestsTo("POST", "/api/panel/ground", since); }
  std::vector<std::string> PanelLog(const std::string& run) const {
    return ProductLogLines(dir_.File(run + "/plugin/varnoke.log"), "panel ground: " + GetParam());
  }

  TempDir dir_;
  LocalService service_;
};

TEST_P(GroundMapEndToEnd, TheMapGoesUpOnceAndAgainOnlyWhenItChanged) {
  const std::string icao = GetParam();
  const std::vector<std::string> files = {AirportFile(icao, "groundmap.txt"), AirportFile(icao, "groundmap-forms.txt")};
  const json maps = {files[0], {{"file", files[1]}, {"as", "forms/forms.txt"}}};

  // First load: paired, opened, probed and uploaded.
  const SimRun first = Run(Scenario(icao, maps, "panel ground: " + icao + " -> stored"), "first");
  ASSERT_EQ(first.exitCode, 0) << first.Describe();
  const std::vector<json> pairs = service_.RequestsTo("POST", "/api/panel/pair");
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(json::parse(pairs[0]["body"].get<std::string>())["icaos"], json::array({icao}));
  ASSERT_EQ(first.Events("browser").size(), 1u) << first.Describe();
  EXPECT_EQ(first.Events("browser")[0]["url"], "https://varnoke.example/lcp/pair/1");
  const std::vector<json> sent = Ground(0);
  ASSERT_EQ(sent.size(), 2u);
  const json probe = json::parse(sent[0]["body"].get<std::string>());
  const json upload = json::parse(sent[1]["body"].get<std::string>());  // valid UTF-8 JSON, 8-bit labels and all
  EXPECT_EQ(probe, json({{"hash", upload["hash"]}, {"icao", icao}}));
  upload_check::ExpectUploadHoldsEverything(upload, files, AirportFile(icao, "sector.json"), icao);
  EXPECT_EQ(service_.state()["panel"]["groundMaps"][icao]["hash"], upload["hash"]);
  const std::vector<std::string> firstLog = PanelLog("first");
  ASSERT_EQ(firstLog.size(), 2u);
  EXPECT_EQ(firstLog[0].substr(0, firstLog[0].find(" sector shapes")),
            "panel ground: " + icao + " -> " + std::to_string(upload["sector"].size()));
  EXPECT_EQ(firstLog[1].rfind("panel ground: " + icao + " -> stored (status 200, ", 0), 0u);

  // Next load, nothing changed: the probe alone.
  std::uint64_t since = service_.lastSeq();
  const SimRun second = Run(Scenario(icao, maps, "panel ground: " + icao + " unchanged"), "second");
  ASSERT_EQ(second.exitCode, 0) << second.Describe();
  ASSERT_EQ(Ground(since).size(), 1u);
  EXPECT_EQ(Ground(since)[0]["body"], sent[0]["body"]);
  EXPECT_EQ(service_.state()["panel"]["groundMaps"][icao]["uploads"], 1);

  // A changed map file: up again, with a new hash.
  const std::string changed = dir_.File("changed.txt");
  WriteFileOrDie(changed, ReadFileOrEmpty(files[0]) + "MAP:" + icao + " added\nFOLDER:" + icao +
                              "\nTEXT:" + upload["sector"][0]["pts"][0][0].dump() + ":" +
                              upload["sector"][0]["pts"][0][1].dump() + ":added\n");
  since = service_.lastSeq();
  const SimRun third = Run(Scenario(icao, {changed, {{"file", files[1]}, {"as", "forms/forms.txt"}}},
                                    "panel ground: " + icao + " -> stored"),
                           "third");
  ASSERT_EQ(third.exitCode, 0) << third.Describe();
  const std::vector<json> resent = Ground(since);
  ASSERT_EQ(resent.size(), 2u);
  const json reupload = json::parse(resent[1]["body"].get<std::string>());
  EXPECT_NE(reupload["hash"], upload["hash"]);
  upload_check::ExpectUploadHoldsEverything(reupload, {changed, files[1]}, AirportFile(icao, "sector.json"), icao);
  EXPECT_EQ(service_.state()["panel"]["groundMaps"][icao]["hash"], reupload["hash"]);
  EXPECT_EQ(service_.state()["panel"]["groundMaps"][icao]["uploads"], 2);
  EXPECT_EQ(service_.RequestsTo("POST", "/api/panel/pair").size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(SampleAirports, GroundMapEndToEnd, ::testing::Values("KROC", "LZIB"));

}  // namespace
