// The real plug-in in the real simulated host: what a controller and the
// host's record see when varnoke.so loads.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sim_scenarios.h"
#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

using nlohmann::json;

TEST(SimVarnoke, RegistersItselfItsTagItemsAndFunctionsInOrder) {
  TempDir dir;
  const SimRun run = RunSim(KrocScenario(1), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  std::vector<json> registrations;
  for (const json& event : run.events) {
    const std::string kind = event.value("event", "");
    if (kind == "registration" || kind == "tagItemType" || kind == "tagFunction") registrations.push_back(event);
  }
  const std::vector<std::pair<int, std::string>> functions = {
      {7121, "FTG menu"},           {7122, "FTG handoff menu"},
      {7123, "FTG show/hide (toggle)"}, {7124, "FTG request / withdraw"},
      {7125, "FTG standard routes"}, {7126, "FTG route to destination"},
      {7127, "FTG route node by node"}, {7128, "FTG edit route"},
      {7129, "FTG confirm / send"},  {7130, "FTG discard / clear draft"},
      {7131, "FTG stop / go"},       {7132, "FTG stop"},
      {7133, "FTG go"},              {7134, "FTG clear route"},
      {7135, "FTG end"},             {7136, "FTG adopt"},
      {7137, "FTG accept handoff"},  {7138, "FTG reject handoff"},
      {7139, "FTG cancel handoff"}};
  ASSERT_EQ(registrations.size(), 1u + 2u + functions.size());

  EXPECT_EQ(registrations[0]["event"], "registration");
  EXPECT_EQ(registrations[0]["compat"], 16);
  EXPECT_EQ(registrations[0]["name"], "Varnoke");
  EXPECT_EQ(registrations[0]["version"], "1.6.2");
  EXPECT_EQ(registrations[1], (json{{"t", registrations[1]["t"]}, {"event", "tagItemType"}, {"code", 2}, {"name", "FTG status"}}));
  EXPECT_EQ(registrations[2], (json{{"t", registrations[2]["t"]}, {"event", "tagItemType"}, {"code", 3}, {"name", "FTG route"}}));
  for (std::size_t i = 0; i < functions.size(); ++i) {
    const json& event = registrations[3 + i];
    EXPECT_EQ(event["event"], "tagFunction") << i;
    EXPECT_EQ(event["code"], functions[i].first) << i;
    EXPECT_EQ(event["name"], functions[i].second) << i;
  }
}

TEST(SimVarnoke, WithoutATokenTheFirstTimerCallAsksForOne) {
  TempDir dir;
  const SimRun run = RunSim(KrocScenario(1.5), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  ASSERT_EQ(run.chat.size(), 1u) << run.Describe();
  const SimChatLine& line = run.chat[0];
  EXPECT_EQ(line.handler, "Varnoke");
  EXPECT_EQ(line.sender, "");
  EXPECT_EQ(line.text, "loaded - click the Varnoke button to set your token");
  EXPECT_EQ(line.flags, (std::array<bool, 5>{true, true, false, false, false}));
  // The host unloaded it at the end, and recorded how long that took.
  ASSERT_EQ(run.Events("unload").size(), 1u);
  EXPECT_EQ(run.Events("callback").back()["name"], "RevaDiridPlugInExit");
}

TEST(SimVarnoke, ASeededTokenFileMakesItSayLoaded) {
  TempDir dir;
  json scenario = KrocScenario(1.5);
  scenario["pluginFiles"] = {{"varnoke-token.txt", "T1\r\n"}};
  const SimRun run = RunSim(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_EQ(ReadFileOrEmpty(dir.File("run/plugin/varnoke-token.txt")).substr(0, 2), "T1");
  ASSERT_FALSE(run.chat.empty()) << run.Describe();
  EXPECT_EQ(run.chat[0].text, "loaded.");
}

TEST(SimVarnoke, AnExpectationThatFailsEndsTheRunWithStatusOne) {
  TempDir dir;
  json scenario = KrocScenario(1.5);
  // Its window outlasts the run, so it is judged on the whole run at the end.
  AddStep(scenario, 0.0, "expect", {{"chat", "^loaded - click"}, {"within", 60}});
  AddStep(scenario, 0.0, "expect", {{"chat", "no such line"}, {"within", 0.5}});
  const SimRun run = RunSim(scenario, dir.File("run"));
  EXPECT_EQ(run.exitCode, 1) << run.Describe();
  EXPECT_NE(run.stderrText.find("script[1] failed: no chat line matched /no such line/"), std::string::npos)
      << run.stderrText;
  EXPECT_EQ(run.stderrText.find("script[0]"), std::string::npos) << run.stderrText;

  const std::vector<json> verdicts = run.Events("expect");
  ASSERT_EQ(verdicts.size(), 2u);
  for (const json& verdict : verdicts) EXPECT_EQ(verdict["ok"], verdict["step"] == "script[0]") << verdict;
  // The run went on to its end after the failure.
  EXPECT_EQ(run.Events("unload").size(), 1u);
}

std::string ScenarioPath(const std::string& name) {
  return std::string(VARNOKE_SOURCE_DIR) + "/data/scenarios/" + name;
}

// A service that applies the scenario's "<name>.service.json" first, as
// scripts/demo starts it.
LocalService::Options ServiceActing(const std::string& name) {
  LocalService::Options options;
  options.actFile = ScenarioPath(name + ".service.json");
  return options;
}

// Plays data/scenarios/<name>.json against `service` into `dir`/run.
SimRun PlayScenarioFile(const std::string& name, const LocalService& service, const TempDir& dir) {
  SimRunOptions options;
  options.servicePort = service.port();
  options.caFile = service.caFile();
  return RunSimFile(ScenarioPath(name + ".json"), dir.File("run"), options);
}

// The worked example the READMEs point a newcomer to, played as
// scripts/demo plays it: its clicks claim 04/22's bars, switch A1 off and
// request FTG for ASA123, each waited for in the product log.
TEST(SimVarnoke, TheWorkedExampleClaimsARunwaySwitchesABarAndRequestsFtg) {
  LocalService service(ServiceActing("first-kroc"));
  TempDir dir;
  const SimRun run = PlayScenarioFile("first-kroc", service, dir);
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << service.RequestTrail();
  EXPECT_TRUE(run.Events("stepFailed").empty()) << run.Describe();

  // The plug-in gives its claims up as it unloads: the claim is in the
  // requests, the session in the state.
  bool claimed = false;
  for (const json& request : service.RequestsTo("POST", "/api/claims")) {
    const json body = json::parse(request["body"].get<std::string>());
    claimed = claimed || (request["status"] == 200 && body.value("runway", "") == "04/22" &&
                          body.value("kind", "bar") == "bar");
  }
  EXPECT_TRUE(claimed) << service.RequestTrail();
  EXPECT_EQ(service.state()["airports"]["KROC"]["ftg"]["active"], json::array({"ASA123"}));
  EXPECT_EQ(service.Stop(), 0) << service.errorOutput();
}

// The scenario the READMEs walk a newcomer through for a standard route
// whose first node lies away from the stand: its script waits for each log
// line the READMEs quote, so a run without a failed step is the documents
// holding. What goes to the service must carry each way in from the stand,
// not the standard route alone.
TEST(SimVarnoke, TheStandardRouteScenarioSendsEachRouteWithItsWayInFromTheStand) {
  LocalService service(ServiceActing("std-join-lzib"));
  TempDir dir;
  const SimRun run = PlayScenarioFile("std-join-lzib", service, dir);
  ASSERT_EQ(run.exitCode, 0) << run.Describe() << service.RequestTrail();
  EXPECT_TRUE(run.Events("stepFailed").empty()) << run.Describe();

  // Each flight and the first edge of its way in: one that leaves its
  // stand's node in taxinet.json (AUA7NB's, 43, is Stand 4's stub, which
  // ends on its route).
  struct Expected {
    std::string callsign;
    std::int32_t standEdge;
  };
  const std::vector<Expected> expected = {{"RYR81DB", 87}, {"AUA7NB", 43}, {"OMDLM", 123}, {"WZZ6RE", 85}};
  std::vector<std::string> sent;
  for (const json& request : service.RequestsTo("POST", "/api/ftg/LZIB/route")) {
    const json body = json::parse(request["body"].get<std::string>());
    sent.push_back(body.value("callsign", ""));
    for (const Expected& flight : expected) {
      if (flight.callsign != sent.back()) continue;
      const std::vector<std::int32_t> edges = body.at("edges").get<std::vector<std::int32_t>>();
      EXPECT_NE(std::find(edges.begin(), edges.end(), flight.standEdge), edges.end())
          << flight.callsign << " sent without its way in: " << body.dump();
    }
  }
  EXPECT_EQ(sent, (std::vector<std::string>{"RYR81DB", "AUA7NB", "OMDLM", "WZZ6RE"})) << service.RequestTrail();

  const std::vector<std::string> remembered =
      ProductLogLines(dir.File("run/plugin/varnoke.log"), "ftg std sent ");
  EXPECT_EQ(remembered, (std::vector<std::string>{
                            "ftg std sent RYR81DB: route 1 remembered for EDIT (end D-04, 1 drawn vias)",
                            "ftg std sent AUA7NB: route 2 remembered for EDIT (end F-13, 1 drawn vias)",
                            "ftg std sent OMDLM: route 2 remembered for EDIT (end F-13, 0 drawn vias)",
                            "ftg std sent WZZ6RE: route 1 remembered for EDIT (end D-04, 0 drawn vias)"}));
  EXPECT_EQ(service.Stop(), 0) << service.errorOutput();
}

}  // namespace
