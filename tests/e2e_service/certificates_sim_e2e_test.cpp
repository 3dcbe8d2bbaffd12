// A CA file the plug-in cannot read, through the simulated host: a folder
// (which once threw on a lane's thread and took the host down) and a FIFO
// nobody writes (which once held the worker, the poll thread and the unload
// in open() for ever). The controller hears once what is wrong and that
// nothing can connect, the log says it once, nothing reaches the service,
// and the unload ends within the host's guard. And an 88 MB bundle that is
// valid: read or parsed when the controller unloads, it holds the unload
// well under a second, and read whole it is not told as unreadable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/local_service.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// A tower controller at EDDF whose plug-in trusts `caFile` for the service.
SimRun RunWithCa(const std::string& name, const json& script, const LocalService& service, const std::string& caFile,
                 const std::string& outDir) {
  const json scenario = {
      {"name", name},
      {"duration", 120.0},
      {"timerPeriod", 1.0},
      {"controller", {{"callsign", "EDDF_TWR"}, {"isController", true}, {"facility", 4}}},
      {"connectionType", 1},
      {"sector", {EddfSectorEntry()}},
      {"active", {{"EDDF", {{"dep", {"25C"}}, {"arr", {"07C"}}}}}},
      {"pluginFiles", {{"varnoke-token.txt", "T1\r\n"}, {"settings.json", {{"log", true}}}}},
      {"script", script}};
  SimRunOptions options;
  options.servicePort = service.port();
  options.caFile = caFile;
  return RunSim(scenario, outDir, options);
}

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
    const json script = {{{"at", 0.5}, {"waitFor", WaitForProductLog("certificates: cannot read ")}},
                         {{"at", 0.6}, {"end", true}}};
    const SimRun run = RunWithCa(std::string("unreadable CA: ") + c.name, script, service, ca, dir.File("run"));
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

// An 88 MB CA file at `path` made of the service's CA: `repeated` over and
// over (some 136,000 certificates to parse), or once after 88 MB of lines
// between blocks that the reader passes over.
void WriteLargeBundle(const std::string& path, const std::string& caFile, bool repeated) {
  constexpr std::size_t kSize = 88u * 1024 * 1024;
  std::ifstream in(caFile, std::ios::binary);
  const std::string ca((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(ca.empty());
  std::ofstream out(path, std::ios::binary);
  const std::string piece = repeated ? ca : std::string(79, '#') + "\n";
  std::string chunk;
  while (chunk.size() < 1024 * 1024) chunk += piece;
  std::size_t written = 0;
  while (written < kSize) {
    out << chunk;
    written += chunk.size();
  }
  if (!repeated) out << ca;
  ASSERT_TRUE(out.good());
}

// Ten unloads, each while the large bundle is read or parsed, or once it
// was used to connect: each ends well within the host's guard, and nothing
// says the file cannot be read.
TEST(CertificatesSim, ALargeValidBundleNeverHoldsTheUnload) {
  TempDir dir;
  LocalService service;
  struct Run {
    bool repeated;
    double endAt;  // with a repeated CA: while it is read or parsed
  };
  // The padded bundle loads: its runs end once the plug-in connected through it.
  const Run runs[] = {{true, 0.3}, {true, 0.6}, {true, 1.0}, {true, 1.5}, {true, 2.5},
                      {true, 4.0}, {false, 0.3}, {false, 0.3}, {false, 0.3}, {false, 0.3}};
  for (const bool repeated : {true, false}) {
    WriteLargeBundle(dir.File(repeated ? "repeated.pem" : "padded.pem"), service.caFile(), repeated);
    if (::testing::Test::HasFatalFailure()) return;
  }
  double longest = 0.0;
  std::string each;
  int i = 0;
  for (const Run& r : runs) {
    SCOPED_TRACE(std::string(r.repeated ? "repeated" : "padded") + " run " + std::to_string(i));
    json script = json::array();
    if (!r.repeated) script.push_back({{"at", 0.2}, {"waitFor", WaitForProductLog("es config rev ")}});
    script.push_back({{"at", r.endAt}, {"end", true}});
    const std::string out = dir.File("run" + std::to_string(i++));
    const SimRun run =
        RunWithCa("large CA bundle", script, service, dir.File(r.repeated ? "repeated.pem" : "padded.pem"), out);
    ASSERT_EQ(run.exitCode, 0) << run.Describe();
    const std::vector<json> unloads = run.Events("unload");
    ASSERT_EQ(unloads.size(), 1u) << run.Describe();
    const double ms = unloads[0].value("ms", 1e9);
    EXPECT_LT(ms, 1000.0) << run.Describe();
    longest = std::max(longest, ms);
    each += (each.empty() ? "" : " ") + std::to_string(static_cast<int>(ms));
    for (const std::string& line : run.ChatTexts()) EXPECT_EQ(line.find("certificates:"), std::string::npos) << line;
    EXPECT_TRUE(ProductLogLines(out + "/plugin/varnoke.log", "certificates: ").empty());
  }
  RecordProperty("longestUnloadMs", std::to_string(longest));
  RecordProperty("unloadMs", each);
}

}  // namespace
