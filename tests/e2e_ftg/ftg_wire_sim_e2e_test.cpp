// What a controller at KROC sees of follow-the-greens on the wire, through
// the simulated host with the real plug-in file and the local service: the
// worker reads the airport's taxi network and standard routes once FTG is
// wanted there, ".vrn ftg" posts the request and the chat confirms it only
// once the service took it; without a token the controller is told to set
// one and nothing waits for ever.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

using nlohmann::json;

json KrocScenario(const std::string& name, const json& pluginFiles, const json& script, double duration = 3.5) {
  return {{"name", name},
          {"duration", duration},
          {"timerPeriod", 1.0},
          {"controller", {{"callsign", "KROC_TWR"}, {"isController", true}, {"facility", 4}}},
          {"connectionType", 1},
          {"sector", {std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/sector.json"}},
          {"active", {{"KROC", {{"dep", {"22"}}, {"arr", {"22"}}}}}},
          {"pluginFiles", pluginFiles},
          {"script", script}};
}

json Step(double at, const char* key, const json& value) { return {{"at", at}, {key, value}}; }

// The chat messages shown while the typed line was handled, and those shown
// after it, in order.
struct TypedReplies {
  std::vector<std::string> during;
  std::vector<std::string> after;
};
TypedReplies RepliesTo(const SimRun& run, const std::string& line) {
  TypedReplies replies;
  int phase = 0;  // 0 before, 1 during, 2 after
  for (const json& event : run.events) {
    const std::string name = event.value("event", "");
    if (name == "step" && event.value("chat", "") == line) phase = 1;
    if (name == "chatCommand" && phase == 1) phase = 2;
    if (name == "chat" && phase == 1) replies.during.push_back(event["text"]);
    if (name == "chat" && phase == 2) replies.after.push_back(event["text"]);
  }
  return replies;
}

std::vector<std::string> LogLines(const TempDir& dir, const std::string& prefix) {
  return ProductLogLines(dir.File("run/plugin/varnoke.log"), prefix);
}

TEST(FtgOnTheWire, TheWorkerReadsTheNetworkAndRoutesAndSendsTheRequestBeforeTheChatSaysSo) {
  TempDir dir;
  LocalService service;
  service.act({{"action", "pilots"}, {"callsigns", {"ASA123"}}, {"ftgCapable", {"ASA123"}}});
  const json script = {
      // After the first timer call, which reads the token and the airports.
      Step(0.1, "waitFor", WaitForProductLog("  pilot roster: ")),
      Step(1.2, "chat", ".vrn ftg ASA123"),
      Step(1.3, "waitFor", WaitForProductLog("  ftg request ASA123 @ KROC -> ok")),
      // The confirmation is queued before the request's log line; the two
      // timer calls left after this step show it.
      Step(1.3, "waitFor", WaitForProductLog("  ftg std KROC: ")),
  };
  SimRunOptions options;
  options.servicePort = service.port();
  options.caFile = service.caFile();
  const SimRun run = RunSim(
      KrocScenario("ftg on the wire", {{"varnoke-token.txt", "T1\r\n"}, {"settings.json", {{"log", true}}}}, script),
      dir.File("run"), options);
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // The chat said nothing while the command was typed, and confirmed it
  // once the service had taken it.
  const TypedReplies replies = RepliesTo(run, ".vrn ftg ASA123");
  EXPECT_TRUE(replies.during.empty()) << replies.during.front();
  EXPECT_NE(std::find(replies.after.begin(), replies.after.end(), "FTG request for ASA123 @ KROC sent."),
            replies.after.end());

  const std::vector<json> requests = service.RequestsTo("POST", "/api/ftg/KROC/request");
  ASSERT_EQ(requests.size(), 1u) << service.RequestTrail();
  EXPECT_EQ(requests[0]["body"], R"({"atc":"KROC_TWR","callsign":"ASA123","v":"1.6.2"})");
  EXPECT_EQ(requests[0]["headers"].value("authorization", ""), "Bearer T1");
  EXPECT_EQ(service.state()["airports"]["KROC"]["ftg"]["active"], json::array({"ASA123"}));

  const std::vector<json> networkReads = service.RequestsTo("GET", "/api/ftg/KROC/net");
  ASSERT_EQ(networkReads.size(), 1u) << "an available network is read once";
  EXPECT_EQ(networkReads[0]["query"], "platform=revadirid");
  EXPECT_FALSE(networkReads[0]["headers"].contains("authorization"));
  const std::vector<json> routeReads = service.RequestsTo("GET", "/api/ftg/KROC/std");
  ASSERT_GE(routeReads.size(), 1u);
  EXPECT_EQ(routeReads[0]["headers"].value("authorization", ""), "Bearer T1");

  EXPECT_EQ(LogLines(dir, "ftg net"),
            std::vector<std::string>{"ftg net KROC: 141 edges, rev p-d4d4d756634e, RevaDirid frame g-d4d4d756634e"});
  const std::vector<std::string> standardRoutes = LogLines(dir, "ftg std");
  ASSERT_FALSE(standardRoutes.empty());
  EXPECT_EQ(standardRoutes.front(), "ftg std KROC: 10 usable of 10 (0 dropped), pubRev p-d4d4d756634e vs net p-d4d4d756634e");
}

TEST(FtgOnTheWire, WithoutATokenTheControllerIsToldOnceAndNothingIsSent) {
  TempDir dir;
  LocalService service;
  // The notice comes with the timer call after the worker's next pass; the
  // sign-in that the dropped command asked for starts in the pass after that
  // and is told at a later call, by which time a command kept for the next
  // pass would have been told again. The run ends once both are shown (the
  // windows only bound a failing run).
  const json script = {
      Step(1.2, "chat", ".vrn ftg ASA123 KROC cancel"),
      Step(1.3, "expect", {{"chat", "^FTG: set your Varnoke token first \\(menu > Set token\\)$"}, {"within", 60}}),
      Step(1.4, "expect", {{"chat", "^browser sign-in started - approve the code "}, {"within", 60}}),
      Step(1.5, "end", true),
  };
  SimRunOptions options;
  options.servicePort = service.port();
  options.caFile = service.caFile();
  const SimRun run =
      RunSim(KrocScenario("ftg without a token", {{"settings.json", {{"log", true}}}}, script, 70), dir.File("run"), options);
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_TRUE(service.RequestsTo("POST", "/api/ftg/KROC/request").empty());
  // Told once: the operation was dropped, not kept for the next pass.
  const std::vector<std::string> chat = run.ChatTexts();
  EXPECT_EQ(std::count(chat.begin(), chat.end(), "FTG: set your Varnoke token first (menu > Set token)"), 1);
  for (const json& event : run.events) {
    if (event.value("event", "") == "chat" && event.value("text", "").starts_with("FTG: set your Varnoke token")) {
      EXPECT_EQ(event["flags"][3], 1) << "the notice flashes";
    }
  }
}

}  // namespace
