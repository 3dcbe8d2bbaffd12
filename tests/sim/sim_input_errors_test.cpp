// Bad input to the simulated host: each is refused before any plug-in code
// runs, with status 2 and a message naming what was expected where.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "sim_scenarios.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"
#include "support/test_paths.h"

namespace {

// Feeds faulty scenarios and unusable plug-in paths to the simulated host and checks how it turns
// them down. A table row holds a scenario text and a fragment of the expected message; the
// parameterised test expands the sector marker, writes the text to a temporary directory, runs the
// host on it and looks for the fragment in stderr. A separate test covers a scenario file that
// doesn't exist, which the table can't express because its test writes the file first. Fragments
// are matched literally, so a reworded host message has to be changed here too.
struct InputCase {
  // Becomes the last part of the test's name through the lambda below the table, so it must be
  // unique there and made of letters, digits or underscores, as GoogleTest demands.
  const char* name;
  std::string scenario;  // the file's text; "@KROC" stands for the KROC sector file
  // Matched as a substring, so it may stop early: the UnknownKey row ends inside the list of
  // expected keys and stays valid when keys are added after the two it quotes.
  std::string message;   // a part of what stderr must say
  // The default serves rows that give three values. The last three rows give a fourth, to fail at
  // different stages: a path with no file, a file that isn't a library, and a library that lacks
  // the entry point.
  std::string plugIn = std::string(VARNOKE_BIN_DIR) + "/varnoke.so";
};

// Edits its own copy, so the table's row stays as written. Text without the marker comes back
// unchanged.
std::string WithKroc(std::string text) {
  const std::string marker = "@KROC";
  // The search starts from the front again after a replacement, so the loop ends only if the
  // sector file's path doesn't itself contain the marker. The path goes in unescaped between JSON
  // quotes, so it must hold no quote or backslash.
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker))
    text.replace(at, marker.size(), KrocSectorFile());
  return text;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// InputCase. A failing row then shows its name instead of a dump of the struct's bytes.
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class SimInputErrors : public ::testing::TestWithParam<InputCase> {};

TEST_P(SimInputErrors, AreRefusedWithStatusTwoAndAClearMessage) {
  const InputCase& c = GetParam();
  TempDir dir;
  WriteFileOrDie(dir.File("scenario.json"), WithKroc(c.scenario));
  SimRunOptions options;
  options.pluginFile = c.plugIn;
  const SimRun run = RunSimFile(dir.File("scenario.json"), dir.File("run"), options);
  EXPECT_EQ(run.exitCode, 2) << run.Describe();
  // The expected text goes through WithKroc as well, so a row may name the sector file's path by
  // the marker.
  EXPECT_NE(run.stderrText.find(WithKroc(c.message)), std::string::npos)
      << "stderr: " << run.stderrText << "\nexpected: " << c.message;
  // Status and message alone would also fit a host that registers the plug-in and then gives up;
  // the missing registration record rules that out.
  EXPECT_TRUE(run.Events("registration").empty());
}

// A member to splice into a scenario object. It carries no comma on either side, so the rows
// supply both.
const std::string kKroc = R"("sector": ["@KROC"])";

// For a fault inside the scenario's data the message gives its path, counting list entries from 0.
// Some rows sit close to a rule: two track points both at 5 s are refused, since equal isn't
// later, and track[1] takes the blame; a second A1 appearing at 0.5 s clashes with the first,
// which has no end time; a step at 5 s lies outside the 0..1 of a one-second run; a wheel delta of
// 40000 exceeds 32767, the top of a signed 16-bit word.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimInputErrors,
    ::testing::Values(
        InputCase{"NotJson", R"({"duration": 2,)", "not valid JSON: [json.exception.parse_error.101]"},
        InputCase{"UnknownGate",
                  R"({"duration": 1, )" + kKroc +
                      R"(, "traffic": [{"callsign": "X1", "movement": {"kind": "depart", "from": "Gate_99", "runway": "22"}}]})",
                  "traffic[0].movement.from: no gate or taxi network node \"Gate_99\" at KROC"},
        InputCase{"UnknownKey", R"({"duration": 1, "timerPeriode": 1})",
                  "timerPeriode: unknown key (expected one of \"name\", \"duration\""},
        InputCase{"MissingDuration", R"({"name": "x"})", "duration: required, the scenario's length in seconds"},
        InputCase{"WrongType", R"({"duration": "ten"})", "duration: expected a number, found a text"},
        InputCase{"MissingSectorFile", R"({"duration": 1, "sector": ["nowhere/sector.json"]})",
                  "sector[0]: cannot read sector file"},
        InputCase{"BrokenInlineSector", R"({"duration": 1, "sector": [{"icao": "KXYZ", "runways": [{"ends": []}]}]})",
                  "sector[0].runways[0].ends: expected exactly 2 runway ends, found 0"},
        InputCase{"UnknownAirportInActive", R"({"duration": 1, )" + kKroc + R"(, "active": {"KRCO": {"dep": ["22"]}}})",
                  "active.KRCO: no airport KRCO in the sector"},
        InputCase{"UnknownRunwayEnd", R"({"duration": 1, )" + kKroc + R"(, "active": {"KROC": {"dep": ["99"]}}})",
                  "active.KROC.dep[0]: no runway end \"99\" at this airport (it has 04, 22, 10, 28, 07, 25)"},
        InputCase{"UnknownTrackKey",
                  R"({"duration": 1, "traffic": [{"callsign": "A1", "track": [{"t": 0, "lat": 1, "lon": 2, "altitude": 3}]}]})",
                  "traffic[0].track[0].altitude: unknown key"},
        InputCase{"TrackOutOfOrder",
                  R"({"duration": 1, "traffic": [{"callsign": "A1", "track": [{"t": 5, "lat": 1, "lon": 2}, {"t": 5, "lat": 1, "lon": 2}]}]})",
                  "traffic[0].track[1].t: must be later than the previous point's"},
        InputCase{"SameCallsignTwiceAtOnce",
                  R"({"duration": 1, "traffic": [{"callsign": "A1", "track": [{"t": 0, "lat": 1, "lon": 2}]},
                                                 {"callsign": "A1", "appearAt": 0.5, "track": [{"t": 0, "lat": 1, "lon": 2}]}]})",
                  "traffic[1]: \"A1\" is already on the scope then (traffic[0])"},
        InputCase{"UnknownStep", R"({"duration": 1, "script": [{"at": 0.5, "chatt": ".vrn"}]})",
                  "script[0].chatt: unknown step (expected one of \"chat\""},
        InputCase{"TwoActionsInAStep", R"({"duration": 1, "script": [{"at": 0.5, "chat": ".vrn", "expect": {}}]})",
                  "script[0]: one action per step, found \"chat\", \"expect\""},
        InputCase{"StepAfterTheEnd", R"({"duration": 1, "script": [{"at": 5, "chat": ".vrn"}]})",
                  "script[0].at: must be within 0..1"},
        InputCase{"BadRegularExpression", R"({"duration": 1, "script": [{"at": 0, "expect": {"chat": "(", "within": 1}}]})",
                  "script[0].expect.chat: not a valid regular expression"},
        InputCase{"WaitForAFileOutsideThePlugInFolder",
                  R"({"duration": 1, "script": [{"at": 0, "waitFor": {"file": "../x.log", "line": "a", "within": 1}}]})",
                  "script[0].waitFor.file: must be a file name inside the plug-in folder"},
        InputCase{"TagFunctionForNoAircraft",
                  R"({"duration": 1, "script": [{"at": 0, "tagFunction": {"callsign": "X1", "function": 7121}}]})",
                  "script[0].tagFunction.callsign: no aircraft \"X1\" in \"traffic\""},
        InputCase{"OnScopeWithoutOnOrOff",
                  R"({"duration": 1, "traffic": [{"callsign": "A1", "track": [{"t": 0, "lat": 1, "lon": 2}]}],
                      "script": [{"at": 0, "onScope": {"callsign": "A1", "on": "no"}}]})",
                  "script[0].onScope.on: must be true (back on the scope) or false (off it)"},
        InputCase{"SeedOutsideThePlugInFolder", R"({"duration": 1, "pluginFiles": {"../evil.txt": "x"}})",
                  "pluginFiles.../evil.txt: must be a file name inside the plug-in folder"},
        InputCase{"SeedOfAnUnusableType", R"({"duration": 1, "pluginFiles": {"a.txt": 5}})",
                  "pluginFiles.a.txt: expected the file's text or a JSON object or list, found a whole number"},
        InputCase{"LinkTargetOutsideThePlugInFolder",
                  R"({"duration": 1, "pluginLinks": {"varnoke-token.txt": "../token.txt"}})",
                  "pluginLinks.varnoke-token.txt: must be a file name inside the plug-in folder"},
        InputCase{"LinkOverASeed",
                  R"({"duration": 1, "pluginFiles": {"a.txt": "x"}, "pluginLinks": {"a.txt": "b.txt"}})",
                  "pluginLinks.a.txt: would replace"},
        InputCase{"ScreenTooNarrow", R"({"duration": 1, "screens": [{"name": "main", "width": 0, "height": 600}]})",
                  "screens[0].width: must be within 1..8192"},
        InputCase{"ScreenNameNotAFileName",
                  R"({"duration": 1, "screens": [{"name": "../main", "width": 800, "height": 600}]})",
                  "screens[0].name: \"../main\" is not a usable name: 1 to 64 letters, digits"},
        InputCase{"TwoScreensOfOneName",
                  R"({"duration": 1, "screens": [{"name": "main", "width": 80, "height": 60},
                                                {"name": "main", "width": 90, "height": 60}]})",
                  "screens[1]: a second screen named \"main\""},
        InputCase{"ScreenOffsetNegative",
                  R"({"duration": 1, "screens": [{"name": "main", "width": 80, "height": 60, "offset": [0, -1]}]})",
                  "screens[0].offset: each must be within 0..8192"},
        InputCase{"ScreenUnknownKey",
                  R"({"duration": 1, "screens": [{"name": "main", "width": 80, "height": 60, "zoom": 2}]})",
                  "screens[0].zoom: unknown key"},
        InputCase{"SnapshotNamedFinal", R"({"duration": 1, "script": [{"at": 0.5, "snapshot": "final"}]})",
                  "script[0].snapshot: \"final\" is the picture the run leaves at its end"},
        InputCase{"ClickWithoutType",
                  R"({"duration": 1, "script": [{"at": 0.5, "click": {"screen": "main", "id": "A"}}]})",
                  "script[0].click.type: required, the screen object's type"},
        InputCase{"ClickWithAMiddleButton",
                  R"({"duration": 1, "script": [{"at": 0.5, "click": {"screen": "main", "type": 7002, "id": "vrn", "button": "middle"}}]})",
                  "script[0].click.button: expected \"left\" or \"right\", found \"middle\""},
        InputCase{"DragWithoutDropPoint",
                  R"({"duration": 1, "script": [{"at": 0.5, "drag": {"screen": "main", "type": 7002, "id": "vrn"}}]})",
                  "script[0].drag.to: required, the drop point [x, y]"},
        InputCase{"WheelBeyondItsWord",
                  R"({"duration": 1, "script": [{"at": 0.5, "wheel": {"screen": "main", "x": 1, "y": 1, "delta": 40000}}]})",
                  "script[0].wheel.delta: must be within -32768..32767"},
        InputCase{"BadGeoColour",
                  R"({"duration": 1, "sector": [{"icao": "KXYZ", "geo": [{"name": "g", "colour": "red", "pts": [[1, 2]]}]}]})",
                  "sector[0].geo[0].colour: expected a colour \"#rrggbb\", found \"red\""},
        InputCase{"MissingPlugIn", R"({"duration": 1})", "no such file",
                  std::string(VARNOKE_BIN_DIR) + "/no-such-plugin.so"},
        InputCase{"PlugInThatIsNotALibrary", R"({"duration": 1})", "cannot be loaded",
                  std::string(VARNOKE_SOURCE_DIR) + "/data/airports/README.md"},
        InputCase{"LibraryWithoutEntryPoints", R"({"duration": 1})", "does not export RevaDiridPlugInInit",
                  std::string(VARNOKE_BIN_DIR) + "/libvarnoke-gdi.so"}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// GoogleTest registers the parameterised suite as Cases/SimInputErrors, so this plain suite of the
// same name doesn't clash with its fixture. Nothing writes absent.json into the new directory, so
// the read has to fail.
TEST(SimInputErrors, AMissingScenarioFileIsNamed) {
  TempDir dir;
  const SimRun run = RunSimFile(dir.File("absent.json"), dir.File("run"));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.stderrText.find("scenario " + dir.File("absent.json") + ": cannot read the file"),
            std::string::npos)
      << run.stderrText;
}

}  // namespace
