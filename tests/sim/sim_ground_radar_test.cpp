// The host's process as the plug-in sees it (its modules, with a ground-radar
// plug-in and its map files in a folder of their own) and the waitFor step
// that holds the script until the plug-in has written a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_scenarios.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

TEST(SimGroundRadar, TheProcessShowsTheGroundRadarModuleBesideItsMaps) {
  TempDir dir;
  WriteFileOrDie(dir.File("a.txt"), "MAP:a\n");
  WriteFileOrDie(dir.File("b.txt"), "MAP:b\n");
  json scenario = KrocScenario(0.5);
  scenario["groundRadar"] = {{"folder", "GroundRadar"},
                             {"module", "GroundRadar.dll"},
                             {"maps", {dir.File("a.txt"), {{"file", "b.txt"}, {"as", "more/b.txt"}}}}};
  AddStep(scenario, 0.1, "chat", ".probe modules");
  // The scenario's relative paths resolve from its own folder.
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  const std::string folder = dir.File("run/GroundRadar");
  const std::vector<std::string> reported = LinesStartingWith(run, "modules ");
  ASSERT_EQ(reported.size(), 1u) << run.Describe();
  EXPECT_NE(reported[0].find("modules 3 "), std::string::npos) << reported[0];
  EXPECT_NE(reported[0].find(" " + dir.File("run/plugin/sim-probe.so") + " "), std::string::npos) << reported[0];
  EXPECT_NE(reported[0].find(" " + folder + "/GroundRadar.dll"), std::string::npos) << reported[0];
  EXPECT_EQ(ReadFileOrEmpty(folder + "/a.txt"), "MAP:a\n");
  EXPECT_EQ(ReadFileOrEmpty(folder + "/more/b.txt"), "MAP:b\n");
  ASSERT_EQ(run.Events("modules").size(), 1u);
  EXPECT_EQ(run.Events("modules")[0]["paths"].size(), 3u);

  // Without "groundRadar" the process holds the host and the plug-in.
  json plain = KrocScenario(0.3);
  AddStep(plain, 0.1, "chat", ".probe modules");
  const SimRun bare = RunSim(plain, dir.File("bare"), WithProbe());
  ASSERT_EQ(LinesStartingWith(bare, "modules ").size(), 1u) << bare.Describe();
  EXPECT_EQ(LinesStartingWith(bare, "modules ")[0].rfind("modules 2 ", 0), 0u);
}

TEST(SimGroundRadar, BadGroundRadarEntriesAreRefused) {
  struct Case {
    json groundRadar;
    std::string message;
  } cases[] = {
      {{{"maps", {"nowhere.txt"}}}, "groundRadar.maps[0]: no such map file"},
      {{{"folder", "../up"}}, "groundRadar.folder: must be a plain file name"},
      {{{"module", "a/b.dll"}}, "groundRadar.module: must be a plain file name"},
      {{{"maps", {{{"file", "x.txt"}, {"as", "a/b/c.txt"}}}}}, "groundRadar.maps[0]: at most one sub-folder deep"},
      {{{"maps", {{{"file", "x.txt"}, {"as", "../c.txt"}}}}}, "groundRadar.maps[0]: must be a file name inside"},
      {{{"maps", {"x.txt", {{"file", "x.txt"}}}}}, "groundRadar.maps[1]: a second file named \"x.txt\""},
      {{{"mapz", json::array()}}, "groundRadar.mapz: unknown key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    WriteFileOrDie(dir.File("x.txt"), "MAP:x\n");
    json scenario = KrocScenario(0.3);
    scenario["groundRadar"] = c.groundRadar;
    const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
    EXPECT_EQ(run.exitCode, 2) << run.Describe();
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
  }
}

// The wait holds every later step and the end until the line is there; the
// timer goes on meanwhile.
TEST(SimWaitFor, HoldsTheScriptUntilTheLineIsWritten) {
  TempDir dir;
  json scenario = KrocScenario(0.5);
  AddStep(scenario, 0.1, "chat", ".probe later 2 ready");
  AddStep(scenario, 0.2, "waitFor", {{"file", "probe.log"}, {"line", "^rea"}, {"within", 60}});
  AddStep(scenario, 0.3, "chat", ".probe ticks");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_EQ(LinesStartingWith(run, "ticks"), std::vector<std::string>{"ticks 2"});
  ASSERT_EQ(run.Events("waitFor").size(), 1u);
  EXPECT_EQ(run.Events("waitFor")[0]["ok"], true);
  EXPECT_EQ(run.Events("waitFor")[0]["step"], "script[1]");
}

TEST(SimWaitFor, ALineThatNeverComesFailsTheRun) {
  TempDir dir;
  json scenario = KrocScenario(0.5);
  AddStep(scenario, 0.1, "waitFor", {{"file", "probe.log"}, {"line", "never"}, {"count", 2}, {"within", 0.3}});
  AddStep(scenario, 0.2, "chat", ".probe ticks");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  EXPECT_EQ(run.exitCode, 1) << run.Describe();
  EXPECT_NE(run.stderrText.find("2 lines not all matching \"never\" in probe.log within 0.3 s"),
            std::string::npos)
      << run.stderrText;
  EXPECT_EQ(LinesStartingWith(run, "ticks").size(), 1u);  // the script goes on
  ASSERT_EQ(run.Events("waitFor").size(), 1u);
  EXPECT_EQ(run.Events("waitFor")[0]["ok"], false);
}

// Once a wait has failed the run has failed: the later waits look once and
// hold nothing, so a broken run ends instead of waiting out each of them
// (and a line that is already there still counts).
TEST(SimWaitFor, AfterAFailedWaitTheLaterOnesLookOnceAndHoldNothing) {
  TempDir dir;
  json scenario = KrocScenario(60.0);
  AddStep(scenario, 0.1, "chat", ".probe ticklog");
  AddStep(scenario, 0.2, "waitFor", {{"file", "probe.log"}, {"line", "never"}, {"within", 1.5}});
  AddStep(scenario, 0.3, "waitFor", {{"file", "probe.log"}, {"line", "never again"}, {"within", 50}});
  AddStep(scenario, 0.4, "waitFor", {{"file", "probe.log"}, {"line", "^tick 1$"}, {"within", 50}});
  AddStep(scenario, 0.5, "end", true);
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  EXPECT_EQ(run.exitCode, 1) << run.Describe();
  const std::vector<json> waits = run.Events("waitFor");
  ASSERT_EQ(waits.size(), 3u) << run.Describe();
  EXPECT_EQ(waits[0]["ok"], false);
  EXPECT_EQ(waits[1]["ok"], false);
  EXPECT_EQ(waits[1]["waited"], 0.0);
  EXPECT_EQ(waits[2]["ok"], true);
  // The run ended at its "end" step, the one wait's time after it was due.
  ASSERT_EQ(run.Events("end").size(), 1u);
  EXPECT_LT(run.Events("end")[0]["t"].get<double>(), 30.0);
}

TEST(SimWaitFor, BadWaitsAreRefused) {
  struct Case {
    json wait;
    std::string message;
  } cases[] = {
      {{{"file", "../x.log"}, {"line", "a"}, {"within", 1}}, "script[0].waitFor.file: must be a file name inside the plug-in folder"},
      {{{"file", "/tmp/x.log"}, {"line", "a"}, {"within", 1}}, "script[0].waitFor.file: must be a file name inside the plug-in folder, not an absolute path"},
      {{{"file", "x.log"}, {"line", "("}, {"within", 1}}, "script[0].waitFor.line: not a valid regular expression"},
      {{{"file", "x.log"}, {"line", "a"}, {"count", 0}, {"within", 1}}, "script[0].waitFor.count: must be at least 1"},
      {{{"file", "x.log"}, {"line", "a"}}, "script[0].waitFor.within: required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    json scenario = KrocScenario(0.3);
    AddStep(scenario, 0.1, "waitFor", c.wait);
    const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
    EXPECT_EQ(run.exitCode, 2) << run.Describe();
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
  }
}

}  // namespace
