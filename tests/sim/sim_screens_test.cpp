// The simulated host's radar screens, seen by sim-probe.so: the picture and
// the order of its layers, refreshes and their screen objects, clicks, tag
// clicks, drags, hovers and wheel turns through the window's procedure
// chain, the screen lifecycle and the failures of bad screen steps.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "png_image.h"
#include "sim/projection.h"
#include "sim/radar_picture.h"
#include "sim_scenarios.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// The screen "main": 200 x 150 at (10, 40) in the top-level window, 10 m per
// pixel, centred on KTST, whose one runway runs east-west through the centre.
Projection MainView() {
  // These values repeat those of the "main" screen in ScreenScenario, so change both together.
  // TrackPointAt turns pixels into positions through this projection; if the two drift apart,
  // TEST1 no longer stands on the probe's marks and the colour checks look at the wrong pixels.
  Projection p;
  p.centreLat = 43.0;
  p.centreLon = -77.0;
  p.metresPerPixel = 10;
  p.width = 200;
  p.height = 150;
  return p;
}

// Where an aircraft stands to show at `pixel` of the main screen.
json TrackPointAt(POINT pixel) {
  // Goes backwards from pixel to position, so a test can name the place where the target should be
  // drawn. At 10 m per pixel, (110, 105) is 10 pixels across and 30 down from the centre (100,
  // 75), which is 100 m and 300 m on the ground. The one point at t = 0 gives the aircraft no
  // second place to move to.
  double lat = 0, lon = 0;
  PixelToPosition(MainView(), pixel, &lat, &lon);
  return {{"t", 0}, {"lat", lat}, {"lon", lon}};
}

// TEST1 stands on the probe's two marks, at (110, 105).
json ScreenScenario(double duration) {
  // With a refresh period of 0.5 s the refreshes fall at the opening, 0.5 s, 1.0 s and so on. The
  // tests place their steps between those times, so a new period here shifts the refresh counts
  // and the "rn" ids they expect. The script starts empty and is filled through AddStep. Lists of
  // one element are spelled json::array, because bare braces around a single value may not be
  // taken as an array.
  return {{"name", "screens"},
          {"duration", duration},
          {"timerPeriod", 1.0},
          {"refreshPeriod", 0.5},
          {"sector", json::array({json::parse(R"({"icao": "KTST", "arp": [43.0, -77.0], "runways": [
               {"name": "09/27", "width": 45, "ends": [{"designator": "09", "lat": 43.0, "lon": -77.0075},
                                                        {"designator": "27", "lat": 43.0, "lon": -76.9925}]}]})")})},
          {"screens", json::array({{{"name", "main"},
                                    {"width", 200},
                                    {"height", 150},
                                    {"offset", {10, 40}},
                                    {"centre", {43.0, -77.0}},
                                    {"metresPerPixel", 10}}})},
          {"traffic", json::array({{{"callsign", "TEST1"}, {"track", json::array({TrackPointAt({110, 105})})}}})},
          {"script", json::array()}};
}

// The position of an event in the record; npos when absent.
std::size_t IndexOf(const SimRun& run, const std::string& event, const std::string& key, const json& value) {
  // Returns the first match, and the index stands for the order in time, so two results can be
  // compared. An empty key matches on the event's name alone. A missing key reads as null, so a
  // search for a null value also finds events without that key.
  for (std::size_t i = 0; i < run.events.size(); ++i)
    if (run.events[i].value("event", "") == event && (key.empty() || run.events[i].value(key, json()) == value)) return i;
  // npos is the largest size_t, so it passes as "later than" any real index; callers must rule it
  // out before they compare.
  return std::string::npos;
}

TEST(SimScreens, EachRefreshLaysSectorPhaseOneTrafficAndPhaseThreeInThatOrder) {
  TempDir dir;
  // The chat at 1.2 s comes after the refreshes of 0, 0.5 and 1.0 s, and no periodic one is due
  // before the run ends at 1.3 s. The probe's count at that moment can therefore be compared with
  // the number of refreshes in the whole record.
  json scenario = ScreenScenario(1.3);
  AddStep(scenario, 1.2, "chat", ".probe screens");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const PngImage picture = ReadPng(dir.File("run/screens/main-final.png"));
  ASSERT_TRUE(picture.ok());
  EXPECT_EQ(picture.width, 200);
  EXPECT_EQ(picture.height, 150);
  // Each pixel shows the colour of whatever was painted there last, so the table proves the order.
  // (70, 75) is 30 pixels left of the centre on a runway that reaches about 61 pixels to either
  // side. The three points on row 105 lie around TEST1 at (110, 105): at 108 the target must cover
  // the phase 1 mark, and at 112 the phase 3 mark must cover the target.
  const struct {
    POINT at;
    COLORREF colour;
    const char* layer;
  } layers[] = {
      {{3, 3}, kRadarBackground, "background"},
      {{70, 75}, kRunwayFill, "runway under everything else"},
      {{104, 105}, RGB(255, 0, 0), "phase 1 over the sector"},
      {{108, 105}, kTargetColour, "traffic over phase 1"},
      {{112, 105}, RGB(0, 0, 255), "phase 3 over the traffic"},
  };
  for (const auto& l : layers)
    EXPECT_EQ(picture.At(l.at.x, l.at.y), l.colour)
        << l.layer << ": " << ColourText(picture.At(l.at.x, l.at.y)) << " at " << l.at.x << "," << l.at.y;

  // Every refresh: both phases, the objects it registered, one paint.
  const std::vector<json> refreshes = run.Events("screenObjects");
  // An assertion, not an expectation, because the lines below index the first two entries.
  ASSERT_GE(refreshes.size(), 3u) << run.Describe();
  EXPECT_EQ(refreshes[0]["reason"], "open");
  EXPECT_EQ(refreshes[1]["reason"], "period");
  // One number serves for paints, phase 1 and phase 3: with three refreshes the probe must say
  // paints=3, phase1=3 and phase3=3. A refresh that painted twice or skipped a phase would make
  // them differ.
  const std::string counts = std::to_string(refreshes.size());
  EXPECT_TRUE(Said(run, "screens 1 paints=" + counts)) << run.Describe();
  EXPECT_TRUE(Said(run, "screen area=0,0,200,150 phase1=" + counts + " phase3=" + counts + " other=0"))
      << run.Describe();
  EXPECT_TRUE(LinesStartingWith(run, "refresh nested").empty());
}

// The probe registers a 9002 object with a new id on each refresh, "r1", then "r2", then "r3". By
// 1.2 s the third refresh has replaced "r1", so a click on it has to fail, and the exit code of 1
// is the result wanted here.
TEST(SimScreens, EachRefreshReplacesTheScreenObjectsOfTheLast) {
  TempDir dir;
  json scenario = ScreenScenario(1.3);
  AddStep(scenario, 1.2, "click", {{"screen", "main"}, {"type", 9002}, {"id", "r1"}});
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 1) << run.Describe();

  const std::vector<json> refreshes = run.Events("screenObjects");
  ASSERT_GE(refreshes.size(), 3u);
  // Refreshes are numbered from 1, hence i + 1 both for the number and for the id. The whole list
  // is compared, so an object left over from the refresh before would show as an extra entry.
  for (std::size_t i = 0; i < refreshes.size(); ++i) {
    EXPECT_EQ(refreshes[i]["refresh"], i + 1);
    EXPECT_EQ(refreshes[i]["objects"],
              json::array({{{"type", 9001}, {"id", "a"}, {"area", {10, 10, 60, 40}}, {"movable", true}, {"message", ""}},
                           {{"type", 9001}, {"id", "b"}, {"area", {40, 20, 90, 50}}, {"movable", false}, {"message", "tip"}},
                           {{"type", 9002},
                            {"id", "r" + std::to_string(i + 1)},
                            {"area", {0, 60, 20, 80}},
                            {"movable", false},
                            {"message", ""}}}));
  }
  // The failure message lists what the last refresh registered, so the id follows from the count:
  // "r3" after three refreshes.
  const std::string last = "9002 \"r" + std::to_string(refreshes.size()) + "\"";
  EXPECT_NE(run.stderrText.find("script[0] (at 1.200 s) failed: the last refresh of screen \"main\" registered no "
                                "object 9002 \"r1\" (it registered 9001 \"a\", 9001 \"b\", " + last + ")"),
            std::string::npos)
      << run.stderrText;
  EXPECT_EQ(run.Events("stepFailed").size(), 1u);
}

TEST(SimScreens, ClicksHitTheTopmostObjectAfterTheButtonPassedTheWindowChain) {
  TempDir dir;
  json scenario = ScreenScenario(1.2);
  // (50, 30) lies inside both "a" (10,10 to 60,40) and "b" (40,20 to 90,50). The click must go to
  // "b", which was registered later and so lies on top.
  AddStep(scenario, 0.6, "clickAt", {{"screen", "main"}, {"x", 50}, {"y", 30}});
  AddStep(scenario, 0.7, "clickAt", {{"screen", "main"}, {"x", 15}, {"y", 15}});
  // No object covers this pixel: the press still goes through the window chain, but no click line
  // may follow it.
  AddStep(scenario, 0.8, "clickAt", {{"screen", "main"}, {"x", 150}, {"y", 140}});
  // A click by id aims at the middle of the object's area: (10 + 60) / 2 = 35 and (10 + 40) / 2 =
  // 25. That point is left of "b", whose area begins at x = 40, so "a" is hit although the two
  // overlap. The expected keys=14 is the sum of the Win32 flags for the right button (2), Shift
  // (4) and Control (8).
  AddStep(scenario, 0.9, "click",
          {{"screen", "main"}, {"type", 9001}, {"id", "a"}, {"button", "right"}, {"shift", true}, {"ctrl", true}});
  // With "unregistered" set, an object that no refresh registered does not fail the step. The
  // click lands at the centre of the screen, (100, 75), with an area of one pixel.
  AddStep(scenario, 1.0, "click", {{"screen", "main"}, {"type", 9003}, {"id", "ghost"}, {"unregistered", true}});
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // Keeps presses and clicks in one list in the order they were said, so the comparison below also
  // proves that each press came before its click.
  std::vector<std::string> seen;
  for (const std::string& text : run.ChatTexts())
    if (text.find(" down ") != std::string::npos || text.rfind("click ", 0) == 0) seen.push_back(text);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "left down 50,30 keys=1",
                      "click 9001 b pt=50,30 area=40,20,90,50 button=1 shift=0 ctrl=0",
                      "left down 15,15 keys=1",
                      "click 9001 a pt=15,15 area=10,10,60,40 button=1 shift=0 ctrl=0",
                      "left down 150,140 keys=1",
                      "right down 35,25 keys=14",
                      "click 9001 a pt=35,25 area=10,10,60,40 button=3 shift=1 ctrl=1",
                      "left down 100,75 keys=1",
                      "click 9003 ghost pt=100,75 area=100,75,101,76 button=1 shift=0 ctrl=0",
                  }))
      << run.Describe();
}

// A tag function is a click on the host's tag: the button goes down at the
// tag's centre through the window's procedure chain first (the plug-in sees
// a press outside anything of its own), then the function is called with
// the tag's box; no object of the plug-in is clicked.
TEST(SimScreens, ATagFunctionPressesTheButtonAtTheTagBeforeItIsCalled) {
  TempDir dir;
  json scenario = ScreenScenario(1.0);
  AddStep(scenario, 0.6, "tagFunction", {{"callsign", "TEST1"}, {"function", 7121}, {"item", ""}});
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // Later refreshes overwrite earlier ones, so this ends as the last box drawn for TEST1. It can
  // stand for the box at the time of the click because the aircraft does not move. If no tag was
  // drawn it stays null, and the assertion stops the test before the box is indexed.
  json area;
  for (const json& tags : run.Events("tags"))
    for (const json& tag : tags["tags"])
      if (tag["callsign"] == "TEST1") area = tag["area"];
  ASSERT_TRUE(area.is_array()) << run.Describe();
  // Integer division drops the half pixel, and the host's point must be rounded the same way:
  // edges of 101 and 150 give 125.
  const int x = (area[0].get<int>() + area[2].get<int>()) / 2;
  const int y = (area[1].get<int>() + area[3].get<int>()) / 2;
  const std::string at = std::to_string(x) + "," + std::to_string(y);
  // Lines beginning "click " are collected too, although none is expected: if an object of the
  // plug-in were clicked, its line would appear here and break the comparison.
  std::vector<std::string> seen;
  for (const std::string& text : run.ChatTexts())
    if (text.find(" down ") != std::string::npos || text.rfind("click ", 0) == 0 || text.rfind("tag function", 0) == 0)
      seen.push_back(text);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "left down " + at + " keys=1",
                      "tag function 7121 item= asel=TEST1 pt=" + at + " area=" + std::to_string(area[0].get<int>()) +
                          "," + std::to_string(area[1].get<int>()) + "," + std::to_string(area[2].get<int>()) + "," +
                          std::to_string(area[3].get<int>()),
                  }))
      << run.Describe();
  const std::vector<json> inputs = run.Events("screenInput");
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0]["action"], "tag");
  EXPECT_EQ(inputs[0]["callsign"], "TEST1");
  EXPECT_EQ(inputs[0]["at"], json::array({x, y}));
  EXPECT_TRUE(inputs[0]["object"].is_null());
}

TEST(SimScreens, APluginFilesStepReplacesFilesInThePluginFolderDuringTheRun) {
  TempDir dir;
  json scenario = ScreenScenario(1.0);
  // This puts settings.json in the folder with barStyle 1, so the 2 read back after the run can
  // only come from the step at 0.5 s. That step also needs a subfolder for notes/a.txt.
  scenario["pluginFiles"] = {{"settings.json", {{"barStyle", 1}}}};
  AddStep(scenario, 0.5, "pluginFiles", {{"settings.json", {{"barStyle", 2}}}, {"notes/a.txt", "one"}});
  // Names the shared object that WithProbe runs as the plug-in. The step must be refused, which is
  // why the run ends with exit code 1 while the files of the earlier step stay written.
  AddStep(scenario, 0.6, "pluginFiles", {{"sim-probe.so", "not a library"}});
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 1) << run.Describe();
  EXPECT_EQ(json::parse(ReadFileOrEmpty(dir.File("run/plugin/settings.json"))), (json{{"barStyle", 2}}));
  EXPECT_EQ(ReadFileOrEmpty(dir.File("run/plugin/notes/a.txt")), "one");
  const std::vector<json> written = run.Events("pluginFiles");
  // The first event belongs to the step at 0.5 s, so the files given with the scenario itself add
  // no event ahead of it.
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0]["files"], json::array({"notes/a.txt", "settings.json"}));  // in key order
  ASSERT_EQ(run.Events("stepFailed").size(), 1u);
  EXPECT_NE(run.stderrText.find("sim-probe.so: the sim does not replace a shared object during a run"),
            std::string::npos)
      << run.stderrText;
}

// Refresh n registers 9002 "rn": the open is the first, then one every 0.5 s.
TEST(SimScreens, AClickWithinSecondsWaitsForItsObjectAndPutsTheLaterStepsOff) {
  TempDir dir;
  json scenario = ScreenScenario(2.0);
  // "r3" is registered at 1.0 s, well before this step's deadline of 0.1 + 1.5 = 1.6 s, so the
  // step waits and then succeeds.
  AddStep(scenario, 0.1, "click", {{"screen", "main"}, {"type", 9002}, {"id", "r3"}, {"within", 1.5}});
  AddStep(scenario, 0.2, "clickAt", {{"screen", "main"}, {"x", 150}, {"y", 140}});
  // "r99" would take 98 periods of 0.5 s after the opening, about 49 s, so it cannot appear in
  // this run. The step must give up once its 0.4 s are over, and that failure gives the exit code
  // of 1.
  AddStep(scenario, 1.2, "click", {{"screen", "main"}, {"type", 9002}, {"id", "r99"}, {"within", 0.4}});
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 1) << run.Describe();

  std::vector<std::string> seen;
  // Only the press at 150 is kept; the one that goes with the click on "r3" is left out. The order
  // of the two lines shows that the second step did not overtake the waiting one.
  for (const std::string& text : run.ChatTexts())
    if (text.rfind("click ", 0) == 0 || text.rfind("left down 150", 0) == 0) seen.push_back(text);
  EXPECT_EQ(seen, (std::vector<std::string>{"click 9002 r3 pt=10,70 area=0,60,20,80 button=1 shift=0 ctrl=0",
                                            "left down 150,140 keys=1"}))
      << run.Describe();
  const std::vector<json> steps = run.Events("step");
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_GE(steps[0]["t"].get<double>(), 1.0) << "played after the third refresh";
  // Tried at the refresh of 1.0 s, 0.9 s after its time: the next step is
  // put off by as much, 0.1 s after it as written.
  EXPECT_GE(steps[1]["t"].get<double>(), 1.1 - 0.002);
  const std::vector<json> failed = run.Events("stepFailed");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["step"], "script[2]");
  // 1.2 + 0.4 = 1.6 s counts from the time as written. It is a lower bound, so a step that was put
  // off and failed later also passes.
  EXPECT_GE(failed[0]["t"].get<double>(), 1.6) << "at its deadline";
}

TEST(SimScreens, ADragMovesAMovableObjectInStepsAndReleasesAtTheEnd) {
  TempDir dir;
  json scenario = ScreenScenario(1.0);
  // The drag starts at the middle of "a", (35, 25), and covers 40 across and 20 down in 4 steps,
  // so each step adds (10, 5). The area moves by the same amount: the first step turns 10,10,60,40
  // into 20,15,70,45. Only the last step reports released=1.
  AddStep(scenario, 0.6, "drag", {{"screen", "main"}, {"type", 9001}, {"id", "a"}, {"to", {75, 45}}, {"steps", 4}});
  // "b" is registered as not movable, so this step fails and the run exits with 1. The exact list
  // of drag lines below also shows that the plug-in heard nothing of it.
  AddStep(scenario, 0.7, "drag", {{"screen", "main"}, {"type", 9001}, {"id", "b"}, {"to", {0, 0}}});
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 1) << run.Describe();

  EXPECT_EQ(LinesStartingWith(run, "drag "), (std::vector<std::string>{
                                            "drag 9001 a pt=45,30 area=20,15,70,45 released=0",
                                            "drag 9001 a pt=55,35 area=30,20,80,50 released=0",
                                            "drag 9001 a pt=65,40 area=40,25,90,55 released=0",
                                            "drag 9001 a pt=75,45 area=50,30,100,60 released=1",
                                        }));
  EXPECT_TRUE(Said(run, "left down 35,25 keys=1"));
  EXPECT_NE(run.stderrText.find("script[1] (at 0.700 s) failed: object 9001 \"b\" is not movable"), std::string::npos)
      << run.stderrText;
}

TEST(SimScreens, HoverAndWheelPassTheWindowChainAndTheCursorIsRecorded) {
  TempDir dir;
  json scenario = ScreenScenario(1.0);
  AddStep(scenario, 0.6, "hover", {{"screen", "main"}, {"x", 20}, {"y", 20}});
  AddStep(scenario, 0.7, "chat", ".probe unhover");
  // No object covers (150, 140), so this hover adds no "hover" line, and the second cursor on
  // record must be the arrow.
  AddStep(scenario, 0.7, "hover", {{"screen", "main"}, {"x", 150}, {"y", 140}});
  // -120 is one notch of the wheel turned towards the user, in Win32's unit of 120 per notch.
  AddStep(scenario, 0.8, "wheel", {{"screen", "main"}, {"x", 20}, {"y", 30}, {"delta", -120}});
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  EXPECT_EQ(LinesStartingWith(run, "hover "), std::vector<std::string>{"hover 9001 a pt=20,20"});
  std::vector<std::string> cursors;
  for (const json& event : run.Events("cursor")) cursors.push_back(event["cursor"]);
  EXPECT_EQ(cursors, (std::vector<std::string>{"hand", "arrow"}));
  // The wheel's point is in screen pixels: the screen lies at (10, 40).
  EXPECT_TRUE(Said(run, "wheel -120 at 30,70")) << run.Describe();
}

TEST(SimScreens, ARefreshRequestIsServedAfterTheCallThatMadeIt) {
  TempDir dir;
  json scenario = ScreenScenario(1.0);
  // 0.7 s lies between the periodic refreshes of 0.5 and 1.0 s, and the search for the reason
  // "request" below picks out the refresh that this command asked for.
  AddStep(scenario, 0.7, "chat", ".probe refresh");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const std::size_t request = IndexOf(run, "refreshRequest", "screen", "main");
  const std::size_t chatDone = IndexOf(run, "chatCommand", "line", ".probe refresh");
  const std::size_t refreshed = IndexOf(run, "screenObjects", "reason", "request");
  ASSERT_NE(request, std::string::npos) << run.Describe();
  ASSERT_NE(refreshed, std::string::npos) << run.Describe();
  // The command's own event is recorded once its call has returned, so the request, made inside
  // the call, comes first. A refresh served within the call would be recorded before the command
  // and fail the second check. That check also catches a missing command: its npos could not be
  // less than a real index.
  EXPECT_LT(request, chatDone);
  EXPECT_LT(chatDone, refreshed);
  EXPECT_TRUE(LinesStartingWith(run, "refresh nested").empty());
}

TEST(SimScreens, ScreensOpenCloseAndResizeWithThePlugIn) {
  TempDir dir;
  json scenario = ScreenScenario(1.3);
  AddStep(scenario, 0.1, "chat", ".probe project");
  // The second screen is open from 0.2 to 0.6 s, so the chat at 0.4 s must count two screens and
  // the one at 1.0 s just one. No centre is given, in order to test the default.
  AddStep(scenario, 0.2, "openScreen", {{"name", "second"}, {"width", 100}, {"height", 80}, {"offset", {220, 40}}});
  AddStep(scenario, 0.4, "chat", ".probe screens");
  AddStep(scenario, 0.6, "closeScreen", "second");
  AddStep(scenario, 0.8, "resizeScreen", {{"screen", "main"}, {"width", 260}, {"height", 180}});
  AddStep(scenario, 1.0, "chat", ".probe screens");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  EXPECT_TRUE(Said(run, "arp at 100,75 back 100,75")) << run.Describe();
  EXPECT_EQ(LinesStartingWith(run, "screen created "),
            (std::vector<std::string>{"screen created main", "screen created second"}));
  EXPECT_EQ(LinesStartingWith(run, "screens 2 ").size(), 1u);
  EXPECT_EQ(LinesStartingWith(run, "screen closed after ").size(), 2u);  // "second", then "main" at the end
  EXPECT_FALSE(LinesStartingWith(run, "screens 1 ").empty());
  // The new size may be reported once only: "main" is resized at 0.8 s, after the first ".probe
  // screens" and before the second.
  EXPECT_EQ(LinesStartingWith(run, "screen area=0,0,260,180 ").size(), 1u) << run.Describe();

  // "second" was closed at 0.6 s, long before the run ended, and still leaves a final picture in
  // its own size. The final picture of "main" has the size it was given by the resize.
  const PngImage second = ReadPng(dir.File("run/screens/second-final.png"));
  EXPECT_EQ(second.width, 100);
  EXPECT_EQ(second.height, 80);
  const PngImage main = ReadPng(dir.File("run/screens/main-final.png"));
  EXPECT_EQ(main.width, 260);
  EXPECT_EQ(main.height, 180);
  ASSERT_EQ(run.Events("screenOpen").size(), 2u);
  EXPECT_EQ(run.Events("screenOpen")[1]["offset"], json::array({220, 40}));
  // Without a centre of its own it looks at the first airport.
  EXPECT_EQ(run.Events("screenOpen")[1]["centre"], json::array({43.0, -77.0}));
  EXPECT_EQ(run.Events("screenClose").size(), 2u);
  EXPECT_EQ(run.Events("screenResize").size(), 1u);
}

TEST(SimScreens, SnapshotsPictureEveryOpenScreen) {
  TempDir dir;
  json scenario = ScreenScenario(0.8);
  AddStep(scenario, 0.2, "openScreen", {{"name", "second"}, {"width", 100}, {"height", 80}, {"offset", {220, 40}}});
  AddStep(scenario, 0.6, "snapshot", "mid");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  ASSERT_EQ(run.exitCode, 0) << run.Describe();
  for (const char* file : {"main-mid.png", "second-mid.png", "main-final.png", "second-final.png"})
    EXPECT_TRUE(std::filesystem::exists(dir.File(std::string("run/screens/") + file))) << file;
  // Two screens at the snapshot step and the same two at the end make four; the final pictures are
  // recorded as snapshots too.
  EXPECT_EQ(run.Events("snapshot").size(), 4u);
  EXPECT_EQ(ReadPng(dir.File("run/screens/second-mid.png")).width, 100);
}

TEST(SimScreens, UnloadingRecordsWhetherEachWindowGotItsOwnProcedureBack) {
  // Runs the same scenario twice, the second time telling the probe to leave its window procedure
  // in place. The folder is made inside the loop so that each run has a record of its own.
  for (const bool leave : {false, true}) {
    TempDir dir;
    json scenario = ScreenScenario(0.6);
    if (leave) AddStep(scenario, 0.2, "chat", ".probe leavewindows");
    const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
    // Zero in both runs: a window that did not get its procedure back is put on record but does
    // not fail the run.
    ASSERT_EQ(run.exitCode, 0) << run.Describe();
    std::vector<json> procedures;
    for (const json& event : run.Events("windowProcedure"))
      procedures.push_back({{"window", event["window"]}, {"restored", event["restored"]}});
    // The host window comes first and is restored either way; just the screen's entry depends on
    // the probe's command.
    EXPECT_EQ(procedures, (std::vector<json>{{{"window", "host"}, {"restored", true}},
                                             {{"window", "main"}, {"restored", !leave}}}))
        << leave;
    // The windows went before the plug-in's code did, and nothing is left.
    ASSERT_EQ(run.Events("gdiObjects").size(), 1u);
    for (const char* kind : {"contexts", "pens", "brushes", "fonts", "bitmaps", "regions", "windows"})
      EXPECT_EQ(run.Events("gdiObjects")[0][kind], 0) << kind;
  }
}

// One faulty script step and the failure it must cause. `key` and `value` go to AddStep as they
// are. `message` need only be the beginning of the reason, so a case can stop before text that it
// does not want to pin down.
struct BadStep {
  const char* name;
  const char* key;
  json value;
  std::string message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadStep.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BadStep& c, std::ostream* os) { *os << c.name; }

class SimBadScreenSteps : public ::testing::TestWithParam<BadStep> {};

TEST_P(SimBadScreenSteps, FailTheRunWithAClearMessage) {
  const BadStep& c = GetParam();
  TempDir dir;
  // The bad step is the only one in the script, which is why the message can name script[0] and
  // 0.300 s for all cases.
  json scenario = ScreenScenario(0.5);
  AddStep(scenario, 0.3, c.key, c.value);
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  EXPECT_EQ(run.exitCode, 1) << run.Describe();
  EXPECT_NE(run.stderrText.find("script[0] (at 0.300 s) failed: " + c.message), std::string::npos)
      << run.stderrText << "\nexpected: " << c.message;
  ASSERT_EQ(run.Events("stepFailed").size(), 1u);
  // rfind with position 0 tests for a prefix: the record must give the same reason as standard
  // error, starting with its first character.
  EXPECT_EQ(run.Events("stepFailed")[0]["reason"].get<std::string>().rfind(c.message, 0), 0u);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The message for the object never registered breaks off after 9001 "a", before
// the list reaches the id that changes with the refresh.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimBadScreenSteps,
    ::testing::Values(
        BadStep{"ClickOnAnUnknownScreen", "click", {{"screen", "nowhere"}, {"type", 9001}, {"id", "a"}},
                "no screen \"nowhere\" is open (open: main)"},
        BadStep{"ClickOnAnObjectNeverRegistered", "click", {{"screen", "main"}, {"type", 7001}, {"id", "KTST"}},
                "the last refresh of screen \"main\" registered no object 7001 \"KTST\" (it registered 9001 \"a\""},
        BadStep{"ClickAtOnAnUnknownScreen", "clickAt", {{"screen", "side"}, {"x", 1}, {"y", 1}},
                "no screen \"side\" is open (open: main)"},
        BadStep{"CloseAnUnknownScreen", "closeScreen", "side", "no screen \"side\" is open"},
        BadStep{"ResizeAnUnknownScreen", "resizeScreen", {{"screen", "side"}, {"width", 10}, {"height", 10}},
                "no screen \"side\" is open"},
        BadStep{"OpenAScreenTwice", "openScreen", {{"name", "main"}, {"width", 10}, {"height", 10}},
                "a screen named \"main\" is already open"},
        BadStep{"HoverOnAnUnknownScreen", "hover", {{"screen", "side"}, {"x", 1}, {"y", 1}},
                "no screen \"side\" is open"}),
    [](const ::testing::TestParamInfo<BadStep>& info) { return std::string(info.param.name); });

TEST(SimScreens, ASnapshotWithNoScreenOpenFails) {
  TempDir dir;
  json scenario = ScreenScenario(0.5);
  // A scenario without screens is valid in itself; it is the snapshot step that fails, since it
  // would otherwise pass without writing a picture.
  scenario.erase("screens");
  AddStep(scenario, 0.3, "snapshot", "nothing");
  const SimRun run = RunSim(scenario, dir.File("run"), WithProbe());
  EXPECT_EQ(run.exitCode, 1) << run.Describe();
  EXPECT_NE(run.stderrText.find("failed: no screen is open to take a picture of"), std::string::npos) << run.stderrText;
}

}  // namespace
