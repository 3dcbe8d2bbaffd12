// What a controller sees of Varnoke on a radar screen of the simulated host:
// the product button over the host's picture, registered for clicks; screens
// opened and closed while the plug-in runs; windows given back at unload.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../sim/png_image.h"
#include "sim/radar_picture.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

// KTST: one east-west runway through the middle of a 400 x 300 screen at
// 10 m per pixel, so it covers x 139..261 around y 150.
json ScreenScenario(double duration) {
  // The lists of one, sector and screens, go through json::array because a brace list with a
  // single element may collapse into that element instead of staying a list. Pairs that start with
  // a string become object members, while number pairs such as the offset {0, 40} stay arrays.
  return {{"name", "varnoke screens"},
          {"duration", duration},
          {"controller", {{"callsign", "KTST_TWR"}, {"facility", 4}}},
          {"connectionType", 1},
          {"sector", json::array({json::parse(R"({"icao": "KTST", "arp": [43.0, -77.0], "runways": [
               {"name": "09/27", "width": 45, "ends": [{"designator": "09", "lat": 43.0, "lon": -77.0075},
                                                        {"designator": "27", "lat": 43.0, "lon": -76.9925}]}]})")})},
          {"pluginFiles", {{"settings.json", {{"log", true}}}}},
          {"screens", json::array({{{"name", "main"},
                                    {"width", 400},
                                    {"height", 300},
                                    {"offset", {0, 40}},
                                    {"centre", {43.0, -77.0}},
                                    {"metresPerPixel", 10}}})},
          {"script", json::array()}};
}

void AddStep(json& scenario, double at, const std::string& key, json value) {
  // Both inner pairs start with a string, so the step becomes one object: the call for 1.6 s with
  // "closeScreen" and "second" appends {"at": 1.6, "closeScreen": "second"}. Steps keep the order
  // of the calls, and the host's messages number them from script[0].
  scenario["script"].push_back({{"at", at}, {key, std::move(value)}});
}

void ExpectNothingLeft(const SimRun& run) {
  // Guards the [0] below. A failed ASSERT leaves only this helper, so the calling test carries on
  // after it.
  ASSERT_EQ(run.Events("gdiObjects").size(), 1u) << run.Describe();
  for (const char* kind : {"contexts", "pens", "brushes", "fonts", "bitmaps", "regions", "windows"})
    EXPECT_EQ(run.Events("gdiObjects")[0][kind], 0) << kind;
}

TEST(VarnokeScreens, TheProductButtonLiesOverTheHostsPictureAndIsRegisteredEveryRefresh) {
  TempDir dir;
  // No script steps: the run shows what the plug-in draws and registers on its own.
  const SimRun run = RunSim(ScreenScenario(1.6), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const PngImage picture = ReadPng(dir.File("run/screens/main-final.png"));
  // The size is settled first, so that the sample points below are known to lie inside the
  // picture. They count from the screen's own top left corner, without its offset of 40: the
  // border sample at x 12 is the left edge of the registered area, and y 47 is halfway between its
  // top 38 and bottom 56.
  ASSERT_EQ(picture.width, 400);
  ASSERT_EQ(picture.height, 300);
  const struct {
    POINT at;
    COLORREF colour;
    const char* what;
  } pixels[] = {
      {{150, 150}, kRunwayFill, "the host's runway"},
      {{5, 280}, kRadarBackground, "the radar background"},
      {{92, 54}, RGB(52, 52, 54), "the button's face, 12 px right of and 38 px below the corner"},
      {{12, 47}, RGB(110, 110, 114), "the button's border"},
      {{21, 47}, RGB(130, 136, 144), "the status square: no token"},
  };
  for (const auto& p : pixels)
    EXPECT_EQ(picture.At(p.at.x, p.at.y), p.colour) << p.what << ": " << ColourText(picture.At(p.at.x, p.at.y));

  const std::vector<json> refreshes = run.Events("screenObjects");
  // In 1.6 s that makes the opening plus 0.5, 1.0 and 1.5 s, so four at least; refreshes on
  // changes can only add to it.
  ASSERT_GE(refreshes.size(), 4u) << run.Describe();  // opened, then every 0.5 s and on changes
  for (const json& refresh : refreshes) {
    ASSERT_EQ(refresh["objects"].size(), 2u) << refresh.dump();  // once in each phase
    for (const json& object : refresh["objects"]) {
      EXPECT_EQ(object["type"], 7002);
      EXPECT_EQ(object["id"], "vrn");
      EXPECT_EQ(object["movable"], true);
      EXPECT_EQ(object["message"], "");
      // The area runs left, top, right, bottom. Its right edge, index 2, is not pinned here.
      EXPECT_EQ(object["area"][0], 12);
      EXPECT_EQ(object["area"][1], 38);
      EXPECT_EQ(object["area"][3], 56);
    }
  }

  const std::vector<json> procedures = run.Events("windowProcedure");
  ASSERT_EQ(procedures.size(), 2u);
  for (const json& p : procedures) EXPECT_TRUE(p["restored"].get<bool>()) << p.dump();
  ExpectNothingLeft(run);
}

TEST(VarnokeScreens, ASecondScreenOpenedAndClosedLeavesNothingBehind) {
  TempDir dir;
  json scenario = ScreenScenario(2.0);
  // After the first timer call, which switches the product log on.
  AddStep(scenario, 1.1, "openScreen",
          {{"name", "second"}, {"width", 300}, {"height", 200}, {"offset", {410, 40}}, {"metresPerPixel", 5}});
  // This also tests the registration: a click on an object that the screen's last refresh did not
  // register fails the run, and the exit code below would be 1.
  AddStep(scenario, 1.3, "click", {{"screen", "second"}, {"type", 7002}, {"id", "vrn"}});
  AddStep(scenario, 1.6, "closeScreen", "second");
  // The smaller screen still holds the face pixel (92, 54) sampled below.
  AddStep(scenario, 1.7, "resizeScreen", {{"screen", "main"}, {"width", 320}, {"height", 240}});
  const SimRun run = RunSim(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const std::string log = ReadFileOrEmpty(dir.File("run/plugin/varnoke.log"));
  EXPECT_NE(log.find("radar screen: \"second\" radarContent=1 geoReferenced=1 canSave=1 canCreate=1"),
            std::string::npos)
      << log;

  // The events of both screens come in one list, so they are told apart by name; one refresh of
  // the second screen with objects is enough.
  bool secondDrewItsButton = false;
  for (const json& refresh : run.Events("screenObjects"))
    if (refresh["screen"] == "second" && !refresh["objects"].empty()) secondDrewItsButton = true;
  EXPECT_TRUE(secondDrewItsButton);
  // The picture is there although the screen closed at 1.6 s, before the run ended.
  EXPECT_EQ(ReadPng(dir.File("run/screens/second-final.png")).width, 300);
  const PngImage main = ReadPng(dir.File("run/screens/main-final.png"));
  EXPECT_EQ(main.width, 320);
  EXPECT_EQ(main.At(92, 54), RGB(52, 52, 54)) << "the button after the resize";
  // The closed screen's window went with it; the other is given back.
  const std::vector<json> procedures = run.Events("windowProcedure");
  // Also guards the index below, which relies on main's event coming second.
  ASSERT_EQ(procedures.size(), 2u);
  EXPECT_EQ(procedures[1]["window"], "main");
  EXPECT_TRUE(procedures[1]["restored"].get<bool>());
  ExpectNothingLeft(run);
}

TEST(VarnokeScreens, AClickOnAnObjectVarnokeNeverRegisteredFailsTheRun) {
  TempDir dir;
  json scenario = ScreenScenario(1.0);
  // The literal is split after \x1f because a hex escape takes every hex digit that follows, and
  // the A and 1 of "A1" would be read as part of it.
  AddStep(scenario, 0.6, "click", {{"screen", "main"}, {"type", 7001}, {"id", "KTST\x1f" "A1"}});
  // The same click with the registration check waived. It runs although the step before it failed,
  // so a failed step does not stop the script.
  AddStep(scenario, 0.7, "click", {{"screen", "main"}, {"type", 7001}, {"id", "KTST\x1f" "A1"}, {"unregistered", true}});
  const SimRun run = RunSim(scenario, dir.File("run"));
  // EXPECT rather than ASSERT, so the message and the count of failed steps are still checked when
  // the exit code is wrong.
  EXPECT_EQ(run.exitCode, 1) << run.Describe();
  // The id as the scenario writes it, unit separator shown, and what the
  // screen offered instead.
  EXPECT_NE(run.stderrText.find("script[0] (at 0.600 s) failed: the last refresh of screen \"main\" registered no "
                                "object 7001 \"KTST\\u001fA1\" (it registered 7002 \"vrn\")"),
            std::string::npos)
      << run.stderrText;
  EXPECT_EQ(run.Events("stepFailed").size(), 1u) << "the unregistered click goes through";
}

}  // namespace
