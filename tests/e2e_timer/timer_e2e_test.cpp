// What a controller sees of the host timer pump when the real plug-in runs in
// the simulated host: the active airports after a runway setup change, and
// the connection watch in the product log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// Builds one runway whose ends lie symmetrically about the airport point, 0.005 degrees of
// latitude and 0.02 of longitude to each side. end0 is the south-western end and end1 the
// north-eastern: for EDDF, 07C lands at 50.0283, 8.5506. Pass the designators in that order, or
// the runway runs against its own numbers.
json Airport(const std::string& icao, double lat, double lon, const std::string& end0, const std::string& end1) {
  return {{"icao", icao},
          {"arp", {lat, lon}},
          {"runways",
           {{{"ends",
              {{{"designator", end0}, {"lat", lat - 0.005}, {"lon", lon - 0.02}},
               {{"designator", end1}, {"lat", lat + 0.005}, {"lon", lon + 0.02}}}}}}}};
}

// Both airports start without an active runway, so whatever is announced later comes from a script
// step. The timer period of 1.0 puts the timer calls on whole seconds; each test picks its step
// times and duration around them.
json Scenario(double duration) {
  return {{"name", "timer"},
          {"duration", duration},
          {"timerPeriod", 1.0},
          {"controller", {{"callsign", "EDDF_TWR"}, {"isController", true}, {"facility", 4}}},
          {"connectionType", 1},
          {"sector", {Airport("EDDF", 50.0333, 8.5706, "07C", "25C"), Airport("EDDM", 48.3538, 11.7861, "08R", "26L")}},
          {"active", {{"EDDF", {{"dep", json::array()}, {"arr", json::array()}}},
                      {"EDDM", {{"dep", json::array()}, {"arr", json::array()}}}}},
          {"pluginFiles", {{"settings.json", {{"log", true}}}}},
          {"script", json::array()}};
}

// The steps are kept in the order they are added. `key` names the one thing the step does, and
// `value` has the same form as that key has in the scenario itself.
void AddStep(json& scenario, double at, const std::string& key, json value) {
  scenario["script"].push_back({{"at", at}, {key, std::move(value)}});
}

TEST(TimerEndToEnd, RunwaySetupChangesAnnounceTheActiveAirports) {
  TempDir dir;
  // Ending at 1.8 s keeps the timer call at 2 s out of the run.
  json scenario = Scenario(1.8);
  const json none = {{"EDDF", {{"dep", json::array()}, {"arr", json::array()}}},
                     {"EDDM", {{"dep", json::array()}, {"arr", json::array()}}}};
  // Between the timer calls at 1 s and 2 s, so only the setup changes speak.
  AddStep(scenario, 1.2, "active",
          {{"EDDF", {{"dep", {"25C"}}, {"arr", json::array()}}}, {"EDDM", {{"dep", json::array()}, {"arr", {"26L"}}}}});
  // The same setup a second time: the set of active airports has not changed, so this step must
  // add no line.
  AddStep(scenario, 1.4, "active",
          {{"EDDF", {{"dep", {"25C"}}, {"arr", json::array()}}}, {"EDDM", {{"dep", json::array()}, {"arr", {"26L"}}}}});
  AddStep(scenario, 1.6, "active", none);
  const SimRun run = RunSim(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  std::vector<SimChatLine> announced;
  for (const SimChatLine& line : run.chat) {
    if (line.text.rfind("active airports: ", 0) == 0) announced.push_back(line);
  }
  // Three steps but two lines, because the repeated setup stays silent.
  ASSERT_EQ(announced.size(), 2u) << run.Describe();
  // EDDF has only a departure runway and EDDM only an arrival runway, so either use is enough to
  // make an airport active.
  EXPECT_EQ(announced[0].text, "active airports: EDDF,EDDM");
  EXPECT_EQ(announced[1].text, "active airports: (none)");
  for (const SimChatLine& line : announced) {
    EXPECT_EQ(line.handler, "Varnoke");
    EXPECT_EQ(line.flags, (std::array<bool, 5>{true, true, false, false, false}));
  }
}

TEST(TimerEndToEnd, LosingTheConnectionIsLoggedAndReleasesOnce) {
  TempDir dir;
  // The connection drops at 1.5 s and the run goes on to 4.5 s, so the timer calls at 2, 3 and 4 s
  // all find it gone. Only the first of them may log anything.
  json scenario = Scenario(4.5);
  AddStep(scenario, 1.5, "connectionType", 0);
  const SimRun run = RunSim(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const std::string log = dir.File("run/plugin/varnoke.log");
  // The whole list is compared, so a line repeated by a later timer call fails the test as well as
  // a missing one.
  EXPECT_EQ(ProductLogLines(log, "connection type"),
            (std::vector<std::string>{
                "connection type = DIRECT (1) - eligible to claim / drive bars",
                "connection type = none (0) - NOT eligible (needs a DIRECT or proxy VATSIM connection)"}))
      << ReadFileOrEmpty(log);
  // The release is logged although this scenario never claims anything.
  EXPECT_EQ(ProductLogLines(log, "disconnected"),
            (std::vector<std::string>{"disconnected from VATSIM -> released all claims; bars no longer controllable"}))
      << ReadFileOrEmpty(log);
}

}  // namespace
