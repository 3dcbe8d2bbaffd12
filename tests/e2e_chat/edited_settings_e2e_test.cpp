// settings.json edited outside the plug-in into something no real settings
// file is, with the real plug-in in the simulated host: a document nested
// sixty thousand levels deep met by a save (which merges an outside edit)
// and by ".vrn reload", and a 2 MB file (twice the limit) met by ".vrn
// reload". Each is refused with its reason, the host never crashes, and
// once the file is fixed the next reload takes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

const std::string kFix = ". Fix and save it; nothing is written to it until then.";

TEST(EditedSettingsEndToEnd, DeepAndHugeFilesAreRefusedWithTheirReasonAndAFixedFileIsTaken) {
  TempDir dir;
  const std::string deep = "{\"log\": true, \"a\": " + std::string(60000, '[') + std::string(60000, ']') + "}";
  const std::string huge = "{\"log\": true, \"pad\": \"" + std::string(2 * 1024 * 1024, 'x') + "\"}";
  const json scenario = {
      {"name", "edited settings"},
      {"duration", 2.4},
      {"timerPeriod", 1.0},
      {"controller", {{"callsign", "EDDF_TWR"}, {"isController", true}, {"facility", 4}}},
      {"connectionType", 0},
      {"sector", {EddfSectorEntry()}},
      {"active", {{"EDDF", {{"dep", json::array()}, {"arr", json::array()}}}}},
      {"pluginFiles", {{"settings.json", {{"log", true}}}}},
      // After the first timer call, which loads the settings.
      {"script",
       {{{"at", 1.2}, {"pluginFiles", {{"settings.json", deep}}}},
        {{"at", 1.2}, {"chat", ".vrn autotime 30"}},
        {{"at", 1.3}, {"chat", ".vrn reload"}},
        {{"at", 1.5}, {"pluginFiles", {{"settings.json", huge}}}},
        {{"at", 1.5}, {"chat", ".vrn reload"}},
        {{"at", 1.8}, {"pluginFiles", {{"settings.json", {{"log", true}, {"autoMode_time", 20}}}}}},
        {{"at", 1.8}, {"chat", ".vrn reload"}}}}};
  const SimRun run = RunSim(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const std::vector<std::string> chat = run.ChatTexts();
  const auto shown = [&chat](const std::string& text) {
    for (const std::string& line : chat) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(shown("settings.json: nested deeper than 64 levels" + kFix)) << run.Describe();
  EXPECT_TRUE(shown("settings.json: larger than 1 MB (" + std::to_string(huge.size()) + " bytes)" + kFix))
      << run.Describe();
  EXPECT_TRUE(shown("reloaded (settings + active airports).")) << run.Describe();
  // The refused files were left as the controller wrote them, and the fixed
  // one as well: nothing of the refused ones was merged into it.
  const json onDisk = json::parse(ReadFileOrEmpty(dir.File("run/plugin/settings.json")), nullptr, false);
  ASSERT_TRUE(onDisk.is_object()) << run.Describe();
  EXPECT_FALSE(onDisk.contains("a"));
  EXPECT_FALSE(onDisk.contains("pad"));
  EXPECT_EQ(onDisk.value("autoMode_time", 0), 20);
}

}  // namespace
