// The state push through the simulated host: the real plug-in file pushes the
// scenario's airport, runways and traffic, takes the lighting panel's choice
// to hide the stop bars and the region's pinned bar style, and leaves the
// controller's own bar style in settings.json. A push brought forward by a
// change of the active airports carries the traffic of the new airports.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e_leadon/leadon_e2e.h"
#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

TEST(StatePushSim, TheScenariosStateGoesOutAndThePanelAndRegionChoicesComeBack) {
  TempDir dir;
  LocalService service;
  service.act({{"action", "hideBars"}, {"on", true}});
  service.act({{"action", "vacc"},
               {"rev", "v1"},
               {"forced", {{"barStyle", {{"value", 3}}}}},
               {"policies", {{{"name", "EDGG"}}}}});
  const json taxiing = {
      {"callsign", "DLH4AB"},
      {"flightPlan",
       {{"origin", "EDDF"}, {"destination", "KJFK"}, {"type", "A320"}, {"wake", "M"}, {"departureRunway", "25C"}}},
      {"track", {{{"t", 0}, {"lat", 50.0405}, {"lon", 8.5832}, {"alt", 364}, {"hdg", 250}, {"gs", 12}}}}};
  // Pushes go every 5 s from the plug-in's first pass; one after the first
  // carries the traffic read after the airports. The scenario waits until
  // the test has seen all it checks.
  const json scenario = {{"name", "state push"},
                         {"duration", 120.0},
                         {"timerPeriod", 1.0},
                         {"controller", {{"callsign", "EDDF_TWR"}, {"isController", true}, {"facility", 4}}},
                         {"connectionType", 1},
                         {"sector", {EddfSectorEntry()}},
                         {"active", {{"EDDF", {{"dep", {"25C"}}, {"arr", {"07C"}}}}}},
                         {"traffic", {taxiing}},
                         {"pluginFiles",
                          {{"varnoke-token.txt", "T1\r\n"}, {"settings.json", {{"log", true}, {"barStyle", 2}}}}},
                         {"script",
                          {{{"at", 0.5}, {"waitFor", WaitForFile("conductor.txt", "^seen$")}},
                           {{"at", 0.6}, {"end", true}}}}};
  ConductedRun run(service, scenario, dir.File("run"));

  const std::string folder = dir.File("run") + "/plugin/";
  const auto pushes = [&] { return service.RequestsTo("POST", "/api/es/state"); };
  const auto logHas = [&](const std::string& line) {
    const std::vector<std::string> log = ProductLogLines(folder + "varnoke.log");
    return std::find(log.begin(), log.end(), line) != log.end();
  };
  const auto carriesTraffic = [](const json& push) {
    return json::parse(push["body"].get<std::string>()).contains("traffic");
  };
  ASSERT_TRUE(run.Await([&] {
    const std::vector<json> sent = pushes();
    const json saved = json::parse(ReadFileOrEmpty(folder + "settings.json"), nullptr, false);
    return sent.size() >= 2 && std::any_of(sent.begin(), sent.end(), carriesTraffic) &&
           !service.RequestsTo("GET", "/api/es/vacc").empty() &&
           logHas("LCP: hide stop bars ON - no bar, no clickspot on the scope") &&
           logHas("vACC settings: rev v1, 1 forced by EDGG") && saved.is_object() && saved.contains("hideBars");
  })) << run.Report();
  run.Signal("seen");
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();

  for (const json& push : pushes()) {
    EXPECT_EQ(push["headers"]["authorization"], "Bearer T1");
    const json body = json::parse(push["body"].get<std::string>());
    EXPECT_EQ(body["icaos"], json::array({"EDDF"}));
    EXPECT_EQ(body["runways"], json::parse(R"({"EDDF": {"arr": ["07C"], "dep": ["25C"]}})"));
    EXPECT_EQ(body["controlling"], true);
    if (body.contains("traffic")) {
      ASSERT_EQ(body["traffic"].size(), 1u);
      EXPECT_EQ(body["traffic"][0]["cs"], "DLH4AB");
    }
  }
  EXPECT_EQ(service.RequestsTo("GET", "/api/es/vacc").size(), 1u);

  const json saved = json::parse(ReadFileOrEmpty(folder + "settings.json"));
  EXPECT_EQ(saved["hideBars"], true);
  EXPECT_EQ(saved["barStyle"], 2) << "the file keeps the controller's own style";
}

// The pushes come a minute apart; LZIB is made active a moment after the
// first. The push that brings LZIB has the aircraft taxiing there, although
// the last document was made, a push period ago, for KROC alone.
TEST(StatePushSim, APushBroughtForwardByAnAirportChangeCarriesTheNewAirportsTraffic) {
  TempDir dir;
  KrocService kroc;
  kroc.service().act({{"action", "config"}, {"rev", "2"}, {"config", {{"statePushSec", 60}}}});
  kroc.service().act(
      {{"action", "vacc"}, {"rev", "v1"}, {"forced", {{"barStyle", {{"value", 3}}}}}, {"policies", {{{"name", "X"}}}}});
  json scenario = KrocScenario(
      60.0, {{"log", true}},
      {{{"at", 0.5}, {"waitFor", WaitForProductLog("vACC settings: rev v1")}},
       {{"at", 0.6}, {"active", {{"LZIB", {{"dep", {"13"}}, {"arr", {"22"}}}}}}},
       {{"at", 0.7}, {"waitFor", WaitForFile("conductor.txt", "^pushed$")}},
       {{"at", 0.8}, {"end", true}}});
  scenario["sector"].push_back(SampleAirports() + "/LZIB/sector.json");
  scenario["active"] = {{"LZIB", {{"dep", json::array()}, {"arr", json::array()}}}};
  scenario["traffic"] = json::array(
      {{{"callsign", "OKTVA"},
        {"flightPlan", {{"origin", "LZIB"}, {"destination", "LKPR"}, {"type", "A320"}, {"wake", "M"}}},
        {"track", {{{"t", 0}, {"lat", 48.1690}, {"lon", 17.2120}, {"alt", 436}, {"hdg", 130}, {"gs", 10}}}}}});
  ConductedRun run(kroc, scenario, dir.File("run"));

  auto pushesWith = [&](const std::string& airport) {
    std::vector<json> bodies;
    for (const json& push : kroc.service().RequestsTo("POST", "/api/es/state")) {
      const json body = json::parse(push["body"].get<std::string>());
      const json& icaos = body["icaos"];
      if (std::find(icaos.begin(), icaos.end(), json(airport)) != icaos.end()) bodies.push_back(body);
    }
    return bodies;
  };
  ASSERT_TRUE(run.Await([&] { return !pushesWith("LZIB").empty(); })) << run.Report();
  run.Signal("pushed");
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();

  const json first = pushesWith("LZIB").front();
  EXPECT_EQ(first["icaos"], json::array({"KROC", "LZIB"}));
  ASSERT_TRUE(first.contains("traffic")) << first.dump();
  ASSERT_EQ(first["traffic"].size(), 1u) << first.dump();
  EXPECT_EQ(first["traffic"][0]["cs"], "OKTVA");
}

}  // namespace
