// A stop-bar click through the simulated host with the real plug-in against
// the real local service, with the bar's runway claimed for this controller
// on the service: the plug-in learns the bars from the airport map and the
// claim from the service, and the click reaches the service as a light
// command. The first click waits for the drawing to register the bar, so the
// plug-in has the map and the claims by then.
//
// The script then waits for the product log instead of fixed times: a light
// command's answer is logged once it has reached the service.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e_lights/test_airport.h"
#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

json BarClick(const std::string& bar, bool shift, double within = 0) {
  return {{"screen", "main"}, {"type", 7001}, {"id", "EDDF\x1F" + bar}, {"shift", shift}, {"within", within}};
}

json Scenario(double duration, json script) {
  return {{"name", "bar click"},
          {"duration", duration},
          {"timerPeriod", 1.0},
          {"controller", {{"callsign", "EDDF_TWR"}, {"isController", true}, {"facility", 4}}},
          {"connectionType", 1},
          {"sector", {TestAirportSectorEntry()}},
          {"active", {{"EDDF", {{"dep", {"25C", "18"}}, {"arr", json::array()}}}}},
          {"pluginFiles",
           {{"varnoke-token.txt", "T1\r\n"}, {"settings.json", {{"log", true}, {"autoMode", true}, {"autoMode_time", 10}}}}},
          // Every bar of the test map on the screen: 4.8 km across.
          {"screens",
           {{{"name", "main"}, {"width", 800}, {"height", 600}, {"centre", {50.0376, 8.5545}}, {"metresPerPixel", 6}}}},
          {"script", std::move(script)}};
}

std::vector<std::string> StatusBodies(const LocalService& service) {
  std::vector<std::string> bodies;
  for (const json& r : service.RequestsTo("POST", "/api/status/EDDF")) bodies.push_back(r["body"]);
  return bodies;
}

class BarClickClaimedEndToEnd : public ::testing::Test {
 protected:
  BarClickClaimedEndToEnd() : service_(Options()) {
    for (const char* runway : {"25C", "18"})
      service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", runway}, {"token", "T1"}});
  }

  static LocalService::Options Options() {
    LocalService::Options options;
    options.dataDir = LightsDataDir();
    return options;
  }

  SimRun Run(const json& scenario) {
    SimRunOptions options;
    options.servicePort = service_.port();
    options.caFile = service_.caFile();
    return RunSim(scenario, dir_.File("run"), options);
  }

  std::string Log() const { return dir_.File("run/plugin/varnoke.log"); }

  TempDir dir_;
  LocalService service_;
};

TEST_F(BarClickClaimedEndToEnd, ALeftClickOnTheDrawnBarSwitchesItOff) {
  const SimRun run = Run(Scenario(0.3, {{{"at", 0.1}, {"click", BarClick("B1", false, 60)}},
                                        {{"at", 0.2}, {"waitFor", WaitForProductLog("status POST EDDF/B1 -> OFF ok")}}}));
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << ReadFileOrEmpty(Log());
  EXPECT_EQ(ProductLogLines(Log(), "bar("), (std::vector<std::string>{"bar(left-click) EDDF/B1 -> OFF"}))
      << ReadFileOrEmpty(Log());
  EXPECT_EQ(StatusBodies(service_), (std::vector<std::string>{R"({"id":"B1","on":false})"}));
}

TEST_F(BarClickClaimedEndToEnd, ShiftClickAndOutOfServiceBar) {
  service_.act({{"action", "inop"}, {"icao", "EDDF"}, {"id", "B2"}, {"on", true}});
  // The first click waits for the map; the others follow it as written.
  const SimRun run = Run(Scenario(0.7, {{{"at", 0.1}, {"click", BarClick("B1", false, 60)}},
                                        {{"at", 0.1}, {"click", BarClick("B3", true)}},
                                        {{"at", 0.2}, {"click", BarClick("B2", false)}},
                                        // Both clears answered before the clock moves past their 8 s.
                                        {{"at", 0.3}, {"waitFor", WaitForProductLog("status POST EDDF/B1 -> OFF ok")}},
                                        {{"at", 0.3}, {"waitFor", WaitForProductLog("status POST EDDF/B3 -> OFF ok")}},
                                        // The lane has brought the state after both clears: an
                                        // answer from before them, applied once the clock has
                                        // moved past the commands' 8 s, would light B3 and B4
                                        // again until the next answer.
                                        {{"at", 0.3}, {"waitFor", WaitForProductLog("settled EDDF/B3 -> OFF")}},
                                        {{"at", 0.3}, {"waitFor", WaitForProductLog("settled EDDF/B4 -> OFF")}},
                                        // Past the 10 s re-light of a plain clear.
                                        {{"at", 0.4}, {"advanceClock", 11}},
                                        // The re-light's command has reached the service; the timer
                                        // call that lit the bar again showed the click's notice.
                                        {{"at", 0.5}, {"waitFor", WaitForProductLog("status POST EDDF/B1 -> ON ok")}}}));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_EQ(ProductLogLines(Log(), "bar("),
            (std::vector<std::string>{"bar(left-click) EDDF/B1 -> OFF",
                                      "bar(shift-click) EDDF/B3 -> OFF (linked: 1 partners pended)"}))
      << ReadFileOrEmpty(Log());
  // The plain clear is lit again; the Shift-click stays.
  EXPECT_EQ(ProductLogLines(Log(), "auto re-ON"), (std::vector<std::string>{"auto re-ON EDDF/B1"}));
  EXPECT_EQ(StatusBodies(service_), (std::vector<std::string>{R"({"id":"B1","on":false})", R"({"id":"B3","on":false})",
                                                              R"({"id":"B1","on":true})"}));
  std::vector<std::string> inop;
  for (const SimChatLine& line : run.chat)
    if (line.text.find("INOP") != std::string::npos) inop.push_back(line.text);
  EXPECT_EQ(inop, (std::vector<std::string>{"B2 @ EDDF: out of service (INOP) - it cannot be lit."}));
}

}  // namespace
