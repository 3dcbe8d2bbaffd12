// The menu through the simulated host with the real plug-in: the product
// button opens it (its rows registered and drawn), settings rows cycle their
// settings into settings.json with one refresh each, a number row's edit box
// takes a typed value, an id that is no command only redraws the screen and
// a command whose parts cannot be split does nothing, only the
// service's own pages open in the browser, and a claim without a network
// connection is refused with its text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../sim/png_image.h"
#include "menu_e2e.h"
#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

const std::string kSite = "https://varnoke.example";

json Script() {
  return {
      Step(1.5, "click", ClickOn(7002, "vrn")),                          // 0
      Step(1.55, "snapshot", "menu"),                                     // 1
      Step(1.6, "click", ClickOn(7003, "sect\x1F" "bar")),              // 2
      Step(1.65, "click", ClickOn(7003, "barvis")),                       // 3
      Step(1.7, "click", ClickOn(7003, "barsize")),                       // 4
      Step(1.75, "click", ClickOn(7003, "sect\x1F" "ihp")),             // 5
      Step(1.8, "click", ClickOn(7003, "ihpdot")),                        // 6
      Step(1.85, "click", ClickOn(7003, "sect\x1F" "thl")),             // 7
      Step(1.9, "click", ClickOn(7003, "thlhz")),                         // 8
      Step(2.2, "popupEdit", "20"),                                       // 9
      // Clicked wherever the objects are not: the press also closes the menu.
      Step(2.3, "click", ClickOn(7003, "bar\x1F" "EDDF", true)),        // 10: no runway
      Step(2.35, "click", ClickOn(7003, "barvisx", true)),                // 11: no command
      Step(2.4, "click", ClickOn(7003, "srvmenu\x1F" + kSite + "/atc/briefing", true)),  // 12
      Step(2.45, "click", ClickOn(7003, "srvmenu\x1F" "https://elsewhere.example/", true)),  // 13
      Step(2.5, "click", ClickOn(7003, "bar\x1F" "EDDF\x1F" "25C", true)),  // 14
      // Shown at a timer call after the click: a busy machine may take a while.
      {{"at", 2.5}, {"expect", {{"chat", "^Cannot claim runway\\. Not connected to VATSIM\\.$"}, {"within", 60}}}},
  };
}

TEST(MenuSettingsEndToEnd, TheMenuOpensAndItsRowsChangeTheSettings) {
  TempDir dir;
  json scenario = MenuScenario(5.8, {{"log", true}, {"barStyle", 6}, {"barSize", 5}, {"ihpSize", 5}}, Script());
  scenario["connectionType"] = 0;  // not connected to the network
  const SimRun run = RunSim(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // Opened by the button: its rows are registered in order, and drawn.
  const json menu = ObjectsBefore(run, StepTime(run, 1));
  EXPECT_EQ(CommandIds(menu), (std::vector<std::string>{"ftgpanel", "lightpanel", "vrntags", "sect\x1F" "bar",
                                                        "sect\x1F" "ihp", "sect\x1F" "thl", "sect\x1F" "rel",
                                                        "sect\x1F" "lead", "token"}));
  const json row = AreaOf(menu, "ftgpanel");
  ASSERT_FALSE(row.is_null());
  const PngImage picture = ReadPng(dir.File("run/screens/main-menu.png"));
  ASSERT_TRUE(picture.ok());
  const int left = row[0].get<int>() - 1, top = row[1].get<int>() - 20;
  EXPECT_EQ(ColourText(picture.At(left, top + 40)), ColourText(RGB(110, 110, 114))) << "the panel's border";
  EXPECT_EQ(ColourText(picture.At(left + 220, top + 40)), ColourText(RGB(52, 52, 54))) << "its background";

  // Each row once: its setting saved, one refresh of the screen.
  const json settings = json::parse(ReadFileOrEmpty(dir.File("run/plugin/settings.json")));
  EXPECT_EQ(settings["barStyle"], 0);
  EXPECT_EQ(settings["barSize"], 1);
  EXPECT_EQ(settings["ihpSize"], 1);
  EXPECT_EQ(settings["thlHorizon"], 20) << "typed into the edit box";
  for (int step : {0, 2, 3, 4, 5, 6, 7, 8}) EXPECT_EQ(RefreshesOfClick(run, step), 1) << "script[" << step << "]";
  EXPECT_EQ(RefreshesOfClick(run, 10), 0) << "a claim without its runway";
  EXPECT_EQ(RefreshesOfClick(run, 11), 1) << "a text that is no command";
  EXPECT_EQ(ProductLogLines(dir.File("run/plugin/varnoke.log"), "screen command ignored"),
            (std::vector<std::string>{"screen command ignored: bar/EDDF", "screen command ignored: barvisx"}));

  const std::vector<json> edits = run.Events("popupEdit");
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0]["functionId"], 7104);
  EXPECT_EQ(edits[0]["initial"], "12");
  EXPECT_EQ(edits[0]["area"], AreaOf(ObjectsBefore(run, StepTime(run, 8)), "thlhz"));

  const std::vector<json> pages = run.Events("browser");
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]["url"], kSite + "/atc/briefing");
}

}  // namespace
