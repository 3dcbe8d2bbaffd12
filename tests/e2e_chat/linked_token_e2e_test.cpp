// The token file a symbolic link, through the simulated host against the
// local service: the plug-in signs in with the link's token; a token typed
// then is kept in settings.json (the link is never written), and the reply
// says it is in force over the link's. When the link's file later holds yet
// another token, the next load keeps the typed one, and says so in the chat
// and the log: the service never sees the link's new token.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e_leadon/leadon_e2e.h"

namespace {

using nlohmann::json;

// Whether a request after `since` carried the token.
bool Carried(const LocalService& service, const std::string& token, std::uint64_t since = 0) {
  const json requests = service.requests(since);
  return std::any_of(requests.begin(), requests.end(), [&](const json& r) {
    return r["headers"].value("authorization", "") == "Bearer " + token;
  });
}

TEST(LinkedTokenEndToEnd, ATokenKeptInSettingsIsSaidToBeInForceOverTheLinksAtEveryLoad) {
  TempDir dir;
  KrocService kroc;
  const LocalService& service = kroc.service();
  json scenario = KrocScenario(1.0, {{"log", true}},
                               {{{"at", 0.1}, {"waitFor", WaitForFile("conductor.txt", "^signed-in$")}},
                                {{"at", 0.2}, {"chat", ".vrn token T2"}},
                                {{"at", 0.3}, {"pluginFiles", {{"shared/token.txt", "LINKED-2\r\n"}}}},
                                {{"at", 0.4}, {"chat", ".vrn reload"}},
                                {{"at", 0.5}, {"waitFor", WaitForFile("conductor.txt", "^seen$")}}});
  scenario["name"] = "linked token";
  scenario["active"] = {{"KROC", {{"dep", {"22"}}, {"arr", {"22"}}}}};
  scenario["pluginFiles"] = {{"settings.json", {{"log", true}}}, {"shared/token.txt", "LINKED-1\r\n"}};
  scenario["pluginLinks"] = {{"varnoke-token.txt", "shared/token.txt"}};
  ConductedRun run(kroc, scenario, dir.File("run"));

  ASSERT_TRUE(run.Await([&] { return Carried(service, "LINKED-1"); })) << run.Report();
  run.Signal("signed-in");
  const std::string loadLine =
      "token in force: the one in settings.json, not the one in varnoke-token.txt (a symbolic link, never "
      "written: a token set here is kept in settings.json)";
  ASSERT_TRUE(run.Await([&] { return !run.LogLines(loadLine).empty(); })) << run.Report();
  // After the load, the service hears the token in force.
  const std::uint64_t reloaded = service.lastSeq();
  ASSERT_TRUE(run.Await([&] { return Carried(service, "T2", reloaded); })) << run.Report();
  run.Signal("seen");
  const SimRun& result = run.Finish();
  ASSERT_EQ(result.exitCode, 0) << result.Describe();

  EXPECT_FALSE(Carried(service, "LINKED-2")) << "the link's new token went out";
  const std::vector<std::string> chat = result.ChatTexts();
  const auto shown = [&chat](const std::string& text) { return std::count(chat.begin(), chat.end(), text); };
  EXPECT_EQ(shown("token kept in settings.json - varnoke-token.txt is a symbolic link, which Varnoke never writes; "
                  "this token is in force over the link's until \"token\" is removed from settings.json."),
            1)
      << result.Describe();
  EXPECT_EQ(shown("the token kept in settings.json is in force, not the one in varnoke-token.txt: that file is a "
                  "symbolic link, which Varnoke never writes, so a token set here is kept in settings.json - "
                  "remove \"token\" from settings.json to use the link's."),
            1)
      << result.Describe();
  EXPECT_EQ(run.LogLines("token in force"),
            (std::vector<std::string>{"token in force: the one just set, kept in settings.json (varnoke-token.txt "
                                      "is a symbolic link, never written)",
                                      loadLine}));
  EXPECT_EQ(ReadFileOrEmpty(dir.File("run/plugin/shared/token.txt")), "LINKED-2\r\n");
}

}  // namespace
