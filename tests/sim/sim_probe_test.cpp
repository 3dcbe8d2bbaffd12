// The simulated host's answers and guards, seen by sim-probe.so: a plug-in
// that reports what the host tells it and crashes or hangs on request.
#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim_scenarios.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Runs the simulated host on small scenarios with a probe plug-in and compares what both sides
// report. A test starts from KrocScenario with a length in seconds, adds timed steps and hands the
// JSON to RunSim; a chat step beginning with .probe tells the plug-in what to report or do.
// Results come back as chat lines, read with Said and LinesStartingWith, as JSON records, read
// with Events, and as stderr text. The exit status sorts the outcomes: 0 for a run without failed
// steps, 1 when a step failed, 3 when a callback crashed or hung.
TEST(SimProbe, ThePlugInFolderIsMadeAfreshWithTheLibrariesAndTheSeeds) {
  TempDir dir;
  const std::string folder = dir.File("run/plugin");
  std::filesystem::create_directories(folder);
  // Planted before the run, so that its absence afterwards shows the folder was emptied and not
  // just written over.
  WriteFileOrDie(folder + "/left-from-before.txt", "old");
  json scenario = KrocScenario(0.2);
  // A text seed must arrive byte for byte, carriage return included. An object seed is written as
  // JSON, and the check parses that file back, so spacing and key order don't matter.
  scenario["pluginFiles"] = {{"varnoke-token.txt", "T1\r\n"},
                             {"sub/settings.json", {{"log", true}, {"list", {1, 2}}}}};
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  EXPECT_TRUE(FileExists(folder + "/sim-probe.so"));
  EXPECT_TRUE(FileExists(folder + "/librevadirid.so"));
  EXPECT_TRUE(FileExists(folder + "/libvarnoke-sys.so"));
  EXPECT_FALSE(FileExists(folder + "/left-from-before.txt"));
  EXPECT_EQ(ReadFileOrEmpty(folder + "/varnoke-token.txt"), "T1\r\n");
  EXPECT_EQ(json::parse(ReadFileOrEmpty(folder + "/sub/settings.json")), (json{{"log", true}, {"list", {1, 2}}}));
  EXPECT_EQ(run.Events("start")[0]["plugin"], folder + "/sim-probe.so");
  // The run says where it left everything.
  EXPECT_NE(run.stdoutText.find(dir.File("run/chat.txt")), std::string::npos) << run.stdoutText;
  EXPECT_NE(run.stdoutText.find(dir.File("run/host.jsonl")), std::string::npos);
  EXPECT_NE(run.stdoutText.find(folder + "/"), std::string::npos);
}

TEST(SimProbe, WalksTheSectorWithItsOwnActiveRunways) {
  TempDir dir;
  json scenario = KrocScenario(0.5);
  // A second airport inline: listed after KROC, without a reference point.
  scenario["sector"].push_back(json::parse(R"({"icao": "KXYZ", "runways": [{"name": "18/36", "ends": [
      {"designator": "18", "lat": 43.2, "lon": -77.5}, {"designator": "36", "lat": 43.1, "lon": -77.5}]}]})"));
  AddStep(scenario, 0.2, "chat", ".probe sector");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // Airports come in the order of the sector list. KXYZ gives no position and no active ends,
  // hence at=none and zeros: the host doesn't derive a position from the runway ends.
  EXPECT_EQ(LinesStartingWith(run, "airport "),
            (std::vector<std::string>{"airport KROC type=3 at=43.11622,-77.67069 dep=1 arr=1",
                                      "airport KXYZ type=3 at=none dep=0 arr=0"}));
  EXPECT_EQ(LinesStartingWith(run, "runway "),
            (std::vector<std::string>{
                "runway KROC 04/22 04(dep=0,arr=0)@43.10688,-77.68771 22(dep=1,arr=1)@43.12557,-77.67199",
                "runway KROC 10/28 10(dep=0,arr=0)@43.12278,-77.67762 28(dep=0,arr=0)@43.12350,-77.65367",
                "runway KROC 07/25 07(dep=0,arr=0)@43.11617,-77.67259 25(dep=0,arr=0)@43.12101,-77.65914",
                "runway KXYZ 18/36 18(dep=0,arr=0)@43.20000,-77.50000 36(dep=0,arr=0)@43.10000,-77.50000"}));
  EXPECT_TRUE(Said(run, "first shape of type 13 KROC RWY 04/22 CL points=2")) << run.Describe();
  EXPECT_TRUE(Said(run, "shapes of type 13: 130"));
  EXPECT_TRUE(Said(run, "shapes of type 19: 21"));
}

TEST(SimProbe, ScenarioActiveOverridesTheAirportsOwnAndAStepChangesIt) {
  TempDir dir;
  json scenario = KrocScenario(0.5);
  // These lists replace the airport's own setup instead of adding to it: 22, active in the test
  // above, must read 0 for both uses here, while 28 serves both and 25 takes arrivals alone.
  scenario["active"] = {{"KROC", {{"dep", {"28"}}, {"arr", {"28", "25"}}}}};
  AddStep(scenario, 0.1, "chat", ".probe sector");
  // json::array() spells out an empty list, which bare braces would not produce. The two empty
  // lists switch off what the scenario set at the start.
  AddStep(scenario, 0.2, "active", {{"KROC", {{"dep", json::array()}, {"arr", json::array()}}}});
  AddStep(scenario, 0.3, "chat", ".probe sector");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // Both walks print these lines, so index 0 is the state before the step at 0.2 s and index 1 the
  // state after it. The airport's flags follow its ends: 1 while some end is active, 0 once the
  // lists are empty.
  const std::vector<std::string> airports = LinesStartingWith(run, "airport KROC");
  ASSERT_EQ(airports.size(), 2u);
  EXPECT_EQ(airports[0], "airport KROC type=3 at=43.11622,-77.67069 dep=1 arr=1");
  EXPECT_EQ(airports[1], "airport KROC type=3 at=43.11622,-77.67069 dep=0 arr=0");
  const std::vector<std::string> runways = LinesStartingWith(run, "runway KROC 10/28");
  ASSERT_EQ(runways.size(), 2u);
  EXPECT_NE(runways[0].find("28(dep=1,arr=1)"), std::string::npos) << runways[0];
  EXPECT_NE(LinesStartingWith(run, "runway KROC 07/25")[0].find("25(dep=0,arr=1)"), std::string::npos);
  EXPECT_NE(LinesStartingWith(run, "runway KROC 04/22")[0].find("22(dep=0,arr=0)"), std::string::npos);
  EXPECT_NE(runways[1].find("28(dep=0,arr=0)"), std::string::npos) << runways[1];

  // The change reached the plug-in through OnRunwaySetupChanged, after the
  // host's answers had changed, and is in the record.
  EXPECT_TRUE(Said(run, "runway setup changed"));
  // One record is for the setup at the start and one for the step's change.
  const std::vector<json> setups = run.Events("runwaySetup");
  ASSERT_EQ(setups.size(), 2u);
  EXPECT_EQ(setups[0]["active"]["KROC"], (json{{"dep", {"28"}}, {"arr", {"28", "25"}}}));
  EXPECT_EQ(setups[1]["active"]["KROC"], (json{{"dep", json::array()}, {"arr", json::array()}}));
}

TEST(SimProbe, TrafficReportsItsTrackOncePerPeriodWithFlightPlans) {
  TempDir dir;
  json scenario = KrocScenario(3);
  // ASA1 reports at 0 and 2 s. The probes at 0.5, 1.5 and 2.5 s fall between reports, so no result
  // hangs on the order of things due at one moment.
  scenario["timerPeriod"] = 2.0;
  // ASA1 goes one minute of latitude north in 10 s (about 360 kt).
  scenario["traffic"] = {
      {{"callsign", "ASA1"},
       {"flightPlan", {{"origin", "KROC"}, {"destination", "KBOS"}, {"type", "B738"}, {"wake", "M"},
                       {"departureRunway", "22"}, {"groundState", "PUSH"}}},
       {"track", {{{"t", 0}, {"lat", 43.0}, {"lon", -77.0}, {"alt", 559}},
                  {{"t", 10}, {"lat", 43.0 + 1.0 / 60}, {"lon", -77.0}}}},
       {"groundStates", {{{"t", 2}, {"state", "TAXI"}}}}},
      {{"callsign", "N1"}, {"appearAt", 1.0}, {"track", {{{"t", 0}, {"lat", 43.1}, {"lon", -77.1}}}}},
      {{"callsign", "GONE"}, {"disappearAt", 1.0}, {"track", {{{"t", 0}, {"lat", 43.2}, {"lon", -77.2}}}}}};
  AddStep(scenario, 0.5, "chat", ".probe targets");
  AddStep(scenario, 1.5, "chat", ".probe targets");
  AddStep(scenario, 2.5, "chat", ".probe targets");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const std::string plan = " fp=KROC>KBOS type=B738 wake=M dep=22 arr= state=";
  // recv is the report's age in whole seconds. N1 shows that the period counts from an aircraft's
  // own appearance: it came at 1 s, so at 2.5 s its report is 1.5 s old and recv is 1, where a
  // shared beat at 2 s would give 0. ASA1's latitude at 2 s is 43 plus 2/10 of 1/60 degree, or
  // 0.00333. Its speed and heading come from the track; a track of one point gives 0 for both.
  EXPECT_EQ(LinesStartingWith(run, "target"),
            (std::vector<std::string>{
                // 0.5 s: ASA1's report of 0 s, GONE still there, N1 not yet.
                "target ASA1 43.00000,-77.00000 alt=559 gs=360 hdg=0 recv=0" + plan + "PUSH same=1",
                "target GONE 43.20000,-77.20000 alt=0 gs=0 hdg=0 recv=0 fp=none",
                "targets 2",
                // 1.5 s: the same report, a second old; N1 appeared at 1 s.
                "target ASA1 43.00000,-77.00000 alt=559 gs=360 hdg=0 recv=1" + plan + "PUSH same=1",
                "target N1 43.10000,-77.10000 alt=0 gs=0 hdg=0 recv=0 fp=none",
                "targets 2",
                // 2.5 s: ASA1's report of 2 s, a fifth of the way; now taxiing.
                "target ASA1 43.00333,-77.00000 alt=559 gs=360 hdg=0 recv=0" + plan + "TAXI same=1",
                "target N1 43.10000,-77.10000 alt=0 gs=0 hdg=0 recv=1 fp=none",
                "targets 2"}))
      << run.Describe();
}

TEST(SimProbe, ControllerAndConnectionTypeChangeFromAStepOn) {
  TempDir dir;
  json scenario = KrocScenario(1);
  scenario["controller"] = {{"callsign", "KROC_TWR"}, {"facility", 4}, {"name", "Jo Doe"}, {"rating", 5}};
  AddStep(scenario, 0.1, "chat", ".probe controller");
  AddStep(scenario, 0.2, "connectionType", 0);
  AddStep(scenario, 0.2, "controller", {{"valid", false}});
  AddStep(scenario, 0.3, "chat", ".probe controller");
  // A controller step changes just the fields it names: this one brings the controller back with a
  // new callsign and facility, and the name and rating from the start are still there.
  AddStep(scenario, 0.4, "controller", {{"valid", true}, {"callsign", "KROC_GND"}, {"facility", 3}});
  AddStep(scenario, 0.4, "connectionType", 2);
  AddStep(scenario, 0.5, "chat", ".probe controller");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_EQ(LinesStartingWith(run, "controller"),
            (std::vector<std::string>{
                "controller KROC_TWR name=Jo Doe isController=1 facility=4 rating=5 conn=1",
                "controller none conn=0",
                "controller KROC_GND name=Jo Doe isController=1 facility=3 rating=5 conn=2"}));
}

TEST(SimProbe, ATagFunctionSelectsTheAircraftFirst) {
  TempDir dir;
  json scenario = KrocScenario(1);
  scenario["traffic"] = {{{"callsign", "ASA123"}, {"track", {{{"t", 0}, {"lat", 43.12}, {"lon", -77.66}}}}},
                         {{"callsign", "LATE1"}, {"appearAt", 0.9}, {"track", {{{"t", 0}, {"lat", 43.12}, {"lon", -77.66}}}}}};
  // The point the plug-in gets is the middle of the area: (100 + 180) / 2 = 140 and (100 + 116) /
  // 2 = 108.
  AddStep(scenario, 0.1, "tagFunction", {{"callsign", "ASA123"}, {"function", 7121}, {"item", "x"}});
  // LATE1 is in the traffic but appears at 0.9 s, so the scenario loads and the step fails when it
  // runs. A callsign missing from the traffic would be refused before the start, with status 2.
  AddStep(scenario, 0.2, "tagFunction", {{"callsign", "LATE1"}, {"function", 7122}});
  AddStep(scenario, 0.3, "tagFunction", {{"callsign", "ASA123"}, {"function", 7123}, {"screen", "radar2"}});
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  // A failed step doesn't end the run: the third step is still tried and fails with its own
  // reason.
  EXPECT_EQ(run.exitCode, 1) << run.Describe();
  // Without a screen that drew the tag, a fixed rectangle stands for it.
  EXPECT_EQ(LinesStartingWith(run, "tag function"),
            (std::vector<std::string>{"tag function 7121 item=x asel=ASA123 pt=140,108 area=100,100,180,116"}));
  EXPECT_NE(run.stderrText.find("script[1] (at 0.200 s) failed: no aircraft \"LATE1\" on the scope"),
            std::string::npos)
      << run.stderrText;
  EXPECT_NE(run.stderrText.find("script[2] (at 0.300 s) failed: no screen \"radar2\" is open (open: none)"),
            std::string::npos)
      << run.stderrText;
}

TEST(SimProbe, PopupsAreAnsweredThroughTheTagFunctionCallback) {
  TempDir dir;
  json scenario = KrocScenario(1);
  AddStep(scenario, 0.1, "chat", ".probe popup");
  AddStep(scenario, 0.15, "popupSelect", "second");
  AddStep(scenario, 0.2, "chat", ".probe edit");
  AddStep(scenario, 0.25, "popupEdit", "17");
  AddStep(scenario, 0.3, "popupEdit", "18");     // answered already: nothing open
  // This list stays open through both failures. A refused choice doesn't close it, which is why
  // the last step is told what the list offers instead of that nothing is open.
  AddStep(scenario, 0.4, "chat", ".probe popup");
  AddStep(scenario, 0.45, "popupSelect", "off");  // disabled
  AddStep(scenario, 0.5, "popupSelect", "third");  // not offered
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  EXPECT_EQ(run.exitCode, 1) << run.Describe();
  // The failed answers leave no line here, so the plug-in never hears of them. The points are
  // again the middles of the areas: 10,20,110,80 gives 60,50.
  EXPECT_EQ(LinesStartingWith(run, "tag function"),
            (std::vector<std::string>{"tag function 9002 item=second asel=(null) pt=60,50 area=10,20,110,80",
                                      "tag function 9100 item=17 asel=(null) pt=30,15 area=5,5,55,25"}));

  std::vector<std::string> reasons;
  for (const json& failure : run.Events("stepFailed")) reasons.push_back(failure["reason"]);
  EXPECT_EQ(reasons, (std::vector<std::string>{
                         "no popup edit box is open",
                         "the popup item \"off\" is disabled",
                         "the popup list \"Probe menu\" has no item \"third\" (it offers \"first\", \"second\", \"off\")"}));
  ASSERT_EQ(run.Events("popupList").size(), 2u);
  EXPECT_EQ(run.Events("popupItem").size(), 6u);
  EXPECT_EQ(run.Events("popupEdit")[0]["initial"], "42");
}

TEST(SimProbe, SoundsAndBrowserOpensAreRecorded) {
  TempDir dir;
  json scenario = KrocScenario(0.5);
  AddStep(scenario, 0.1, "chat", ".probe sound");
  // The .invalid domain is reserved and can't resolve, so the address leads nowhere. Its query
  // part must reach the record unaltered.
  AddStep(scenario, 0.2, "chat", ".probe browser https://site.invalid/link?code=AB12");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  ASSERT_EQ(run.Events("sound").size(), 1u);
  EXPECT_EQ(run.Events("sound")[0]["bytes"], 16);
  EXPECT_EQ(run.Events("sound")[0]["flags"], 5);
  ASSERT_EQ(run.Events("browser").size(), 1u);
  EXPECT_EQ(run.Events("browser")[0]["url"], "https://site.invalid/link?code=AB12");
}

TEST(SimProbe, TheTimerPumpRunsOncePerPeriodUntilTheEnd) {
  TempDir dir;
  json scenario = KrocScenario(2);
  scenario["timerPeriod"] = 0.25;
  // Calls fall at 0.25, 0.5, 0.75 and 1.0 s and the next at 1.25 s, so this probe and the one at
  // 1.0 s both read 4. The steps stand out of time order, which the host accepts.
  AddStep(scenario, 1.1, "chat", ".probe ticks");
  AddStep(scenario, 1.0, "chat", ".probe ticks");  // after the timer call due at the same time
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_EQ(LinesStartingWith(run, "ticks"), (std::vector<std::string>{"ticks 4", "ticks 4"}));
  int timerCalls = 0;
  // The comparison adds 1 or 0, so records of other callbacks don't count. Eight calls are 2 s
  // divided by 0.25 s, the one due at the very end included.
  for (const json& callback : run.Events("callback")) timerCalls += callback["name"] == "OnHostTimer";
  EXPECT_EQ(timerCalls, 8);
}

TEST(SimProbe, AdvanceClockMovesTheClockThePlugInReads) {
  TempDir dir;
  json scenario = KrocScenario(0.5);
  AddStep(scenario, 0.1, "chat", ".probe clock");
  AddStep(scenario, 0.2, "advanceClock", 300);
  AddStep(scenario, 0.3, "chat", ".probe clock");
  // Steps of one time run in the order listed: the probe at 0.3 s still reads 300 s, and this half
  // second shows at 0.4 s. The offset is in nanoseconds and adds up. It leaves the script's own
  // time alone, or the jump of 300 s would have passed the end at 0.5 s.
  AddStep(scenario, 0.3, "advanceClock", 0.5);
  AddStep(scenario, 0.4, "chat", ".probe clock");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_EQ(LinesStartingWith(run, "clock"),
            (std::vector<std::string>{"clock offset 0", "clock offset 300000000000", "clock offset 300500000000"}));
  ASSERT_EQ(run.Events("clockAdvance").size(), 2u);
  EXPECT_EQ(run.Events("clockAdvance")[1]["offsetSeconds"], 300.5);
}

TEST(SimProbe, HostCallsFromAPlugInThreadAreReported) {
  TempDir dir;
  json scenario = KrocScenario(0.5);
  AddStep(scenario, 0.1, "chat", ".probe offthread");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  // A call from another thread is reported but not fatal: the status stays 0 and the message still
  // reaches the chat.
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  EXPECT_NE(run.stderrText.find("the plug-in called DisplayUserMessage from a thread other than the host's"),
            std::string::npos)
      << run.stderrText;
  ASSERT_EQ(run.Events("offThreadHostCall").size(), 1u);
  EXPECT_TRUE(Said(run, "from a worker thread"));
}

struct FailureCase {
  // Serves both as the word after .probe and as the test's name, so it must be letters, digits or
  // underscores.
  const char* request;
  const char* event;
  const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.request; }

class SimProbeFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SimProbeFailures, ACrashOrHangInACallbackEndsTheRunWithStatusThree) {
  const FailureCase& c = GetParam();
  TempDir dir;
  // Twelve seconds leave the hang request room to pass the 5 s limit; in a shorter run the end
  // could come first.
  json scenario = KrocScenario(12);
  AddStep(scenario, 0.1, "chat", std::string(".probe ") + c.request);
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  EXPECT_EQ(run.exitCode, 3) << run.Describe();
  EXPECT_NE(run.stderrText.find(c.message), std::string::npos) << run.stderrText;
  const std::vector<json> records = run.Events(c.event);
  ASSERT_EQ(records.size(), 1u) << run.Describe();
  // The request comes in by chat at 0.1 s, but the probe fails in a timer call that follows, not
  // while it handles the chat line.
  EXPECT_EQ(records[0]["during"], "OnHostTimer");
  // A plug-in that crashed or hung isn't taken through its normal unloading, so no such record may
  // appear.
  EXPECT_TRUE(run.Events("unload").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SimProbeFailures,
    ::testing::Values(FailureCase{"crash", "crash", "the plug-in crashed (SIGSEGV) during OnHostTimer"},
                      FailureCase{"abort", "crash", "the plug-in crashed (SIGABRT) during OnHostTimer"},
                      FailureCase{"hang", "hang", "the plug-in's OnHostTimer ran for more than 5 s"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.request); });

}  // namespace
