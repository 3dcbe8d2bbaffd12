// A CA file the plug-in cannot read, through the simulated host: a folder
// (which once threw on a lane's thread and took the host down) and a FIFO
// nobody writes (which once held the worker, the poll thread and the unload
// in open() for ever). The controller hears once what is wrong and that
// nothing can connect, the log says it once, nothing reaches the service,
// and the unload ends within the host's guard.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

struct UnreadableCa {
  const char* name;
  const char* reason;
  void (*make)(const std::string& path);
};

TEST(CertificatesSim, ACaFileThatCannotBeReadIsToldOnceAndHoldsNothing) {
  const UnreadableCa cases[] = {
      {"folder", "is a directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
      {"fifo", "not a regular file", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
  };
  for (const UnreadableCa& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    LocalService service;
    const std::string ca = dir.File(c.name);
    c.make(ca);
    const std::string told =
        "certificates: cannot read " + ca + " (" + c.reason + ") - nothing can connect until it is fixed";
    const json scenario = {
        {"name", std::string("unreadable CA: ") + c.name},
        {"duration", 120.0},
        {"timerPeriod", 1.0},
        {"controller", {{"callsign", "EDDF_TWR"}, {"isController", true}, {"facility", 4}}},
        {"connectionType", 1},
        {"sector", {EddfSectorEntry()}},
        {"active", {{"EDDF", {{"dep", {"25C"}}, {"arr", {"07C"}}}}}},
        {"pluginFiles", {{"varnoke-token.txt", "T1\r\n"}, {"settings.json", {{"log", true}}}}},
        {"script",
         {{{"at", 0.5}, {"waitFor", WaitForProductLog("certificates: cannot read ")}}, {{"at", 0.6}, {"end", true}}}}};
    SimRunOptions options;
    options.servicePort = service.port();
    options.caFile = ca;
    const SimRun run = RunSim(scenario, dir.File("run"), options);
    ASSERT_EQ(run.exitCode, 0) << run.Describe();

    const std::vector<std::string> chat = run.ChatTexts();
    EXPECT_EQ(std::count(chat.begin(), chat.end(), told), 1) << run.Describe();
    EXPECT_EQ(ProductLogLines(dir.File("run") + "/plugin/varnoke.log", "certificates: "),
              std::vector<std::string>{told});
    EXPECT_TRUE(service.requests().empty()) << service.RequestTrail();
    const std::vector<json> unloads = run.Events("unload");
    ASSERT_EQ(unloads.size(), 1u) << run.Describe();
    // Reported, not asserted: the host's own guard bounds it.
    RecordProperty(std::string(c.name) + "UnloadMs", unloads[0].value("ms", 0.0));
  }
}

}  // namespace
