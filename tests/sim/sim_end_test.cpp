// The "end" step: a run ends once what it checks is done, its duration only
// a bound, and an expectation still open keeps it going until it is settled.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim_scenarios.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

int TimerCalls(const SimRun& run) {
  int calls = 0;
  for (const json& callback : run.Events("callback")) calls += callback["name"] == "OnHostTimer";
  return calls;
}

// The end waits for the line the wait before it waited for, keeps its
// distance to it, and the plug-in is unloaded as at the end of a full run.
TEST(SimEnd, TheRunEndsAtItsEndStepLongBeforeItsDuration) {
  TempDir dir;
  json scenario = KrocScenario(60);
  AddStep(scenario, 0.1, "chat", ".probe later 2 ready");
  AddStep(scenario, 0.2, "waitFor", {{"file", "probe.log"}, {"line", "^ready$"}, {"within", 60}});
  AddStep(scenario, 0.3, "chat", ".probe ticks");
  AddStep(scenario, 0.4, "end", true);
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  ASSERT_EQ(LinesStartingWith(run, "ticks ").size(), 1u) << run.Describe();
  const int ticksAtTheEnd = TimerCalls(run);
  EXPECT_GE(ticksAtTheEnd, 2) << "ended before the line it waited for";
  // A run played to its duration would have called the timer 60 times.
  EXPECT_LT(ticksAtTheEnd, 10) << run.Describe();
  ASSERT_EQ(run.Events("unload").size(), 1u);
  ASSERT_EQ(run.Events("end").size(), 1u);
  EXPECT_EQ(run.Events("end")[0]["status"], 0);
}

TEST(SimEnd, AnOpenExpectationIsSettledBeforeTheRunEnds) {
  TempDir dir;
  // Held at once: the end comes at its time.
  json held = KrocScenario(60);
  AddStep(held, 0.1, "expect", {{"chat", "^ticks 0$"}, {"within", 30}});
  AddStep(held, 0.1, "chat", ".probe ticks");
  AddStep(held, 0.2, "end", true);
  const SimRun first = RunSim(held, dir.File("held"), WithProbe());
  ASSERT_EQ(first.exitCode, 0) << first.Describe();
  EXPECT_LT(TimerCalls(first), 10) << first.Describe();

  // Never held: the run goes on to the end of its window, then fails.
  json failing = KrocScenario(60);
  AddStep(failing, 0.1, "expect", {{"chat", "never"}, {"within", 1.5}});
  AddStep(failing, 0.2, "end", true);
  const SimRun second = RunSim(failing, dir.File("failing"), WithProbe());
  EXPECT_EQ(second.exitCode, 1) << second.Describe();
  EXPECT_NE(second.stderrText.find("script[0] failed: no chat line matched /never/"), std::string::npos)
      << second.stderrText;
  EXPECT_GE(TimerCalls(second), 1) << "the timer went on while the window was open";
  EXPECT_LT(TimerCalls(second), 10) << second.Describe();
}

TEST(SimEnd, BadEndsAreRefused) {
  struct Case {
    json script;
    std::string message;
  } cases[] = {
      {{{{"at", 0.1}, {"end", false}}}, "script[0].end: must be true"},
      {{{{"at", 0.1}, {"end", true}}, {{"at", 0.2}, {"chat", ".probe ticks"}}},
       "script[1]: comes after the run's end (script[0]), so it would never run"},
      {{{{"at", 0.1}, {"end", true}}, {{"at", 0.1}, {"chat", ".probe ticks"}}},
       "script[1]: comes after the run's end (script[0])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    json scenario = KrocScenario(1);
    scenario["script"] = c.script;
    const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
    EXPECT_EQ(run.exitCode, 2) << run.Describe();
    EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
  }
}

}  // namespace
