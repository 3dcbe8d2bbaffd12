// The controller's pointer on the radar screen of the simulated host with
// the real plug-in: the hand over the product button, the button dragged to
// a new place that settings.json keeps, and clicks on the traffic dots that
// open a flight's follow-the-greens menu or say why not. Logging is on.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/sim_run.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

json Target(const std::string& callsign, double lat, double lon) {
  return {{"callsign", callsign},
          {"flightPlan", {{"origin", "EDDF"}, {"destination", "EGLL"}, {"type", "A320"}, {"wake", "M"}}},
          {"track", {{{"t", 0}, {"lat", lat}, {"lon", lon}, {"alt", 364}, {"gs", 0}}}}};
}

json Scenario() {
  return {{"name", "screen objects"},
          {"duration", 2.2},
          {"timerPeriod", 1.0},
          {"controller", {{"callsign", "EDDF_TWR"}, {"isController", true}, {"facility", 4}}},
          {"connectionType", 1},
          {"sector", {EddfSectorEntry()}},
          {"active", {{"EDDF", {{"dep", {"25C"}}, {"arr", json::array()}}}}},
          {"pluginFiles", {{"settings.json", {{"log", true}}}}},
          {"screens", {{{"name", "main"}, {"width", 800}, {"height", 600}, {"centre", {50.0333, 8.5706}}}}},
          {"traffic", {Target("DLH4AB", 50.0340, 8.5710), Target("BAW1", 50.5, 9.5)}},
          {"script",
           {// The product button's default place: 12 px right of and 38 px
            // below the radar area's corner.
            {{"at", 1.2}, {"hover", {{"screen", "main"}, {"x", 16}, {"y", 44}}}},
            {{"at", 1.3}, {"drag", {{"screen", "main"}, {"type", 7002}, {"id", "vrn"}, {"to", {300, 200}}, {"steps", 4}}}},
            {{"at", 1.4}, {"click", {{"screen", "main"}, {"type", 7006}, {"id", "BAW1"}, {"unregistered", true}}}},
            {{"at", 1.5}, {"click", {{"screen", "main"}, {"type", 7006}, {"id", "DLH4AB"}, {"unregistered", true}}}}}}};
}

TEST(ScreenObjectsEndToEnd, HoverDragAndTrafficDots) {
  TempDir dir;
  const SimRun run = RunSim(Scenario(), dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // The hand, while the pointer is over the button.
  bool hand = false;
  for (const json& event : run.Events("cursor")) hand = hand || event["cursor"] == "hand";
  EXPECT_TRUE(hand) << run.Describe();

  // The button lies where the drag left it, kept in settings.json.
  json drag;
  for (const json& event : run.Events("screenInput"))
    if (event["action"] == "drag") drag = event;
  ASSERT_FALSE(drag.is_null());
  json area;
  for (const json& event : run.Events("screenObjects")) {
    if (event["t"].get<double>() > drag["t"].get<double>()) break;
    for (const json& object : event["objects"])
      if (object["type"] == 7002) area = object["area"];
  }
  ASSERT_FALSE(area.is_null()) << "the button was never registered";
  const int left = area[0].get<int>() + 300 - drag["at"][0].get<int>();
  const int top = area[1].get<int>() + 200 - drag["at"][1].get<int>();
  const json settings = json::parse(ReadFileOrEmpty(dir.File("run/plugin/settings.json")));
  EXPECT_EQ(settings["btn_x"], left);
  EXPECT_EQ(settings["btn_y"], top);

  // A flight far from any airport: told at the next timer call. A flight at
  // EDDF gets its menu (drawn with the FTG views), nothing said.
  std::vector<std::string> ftg;
  for (const SimChatLine& line : run.chat) {
    if (line.text.rfind("FTG", 0) == 0) {
      ftg.push_back(line.text);
      EXPECT_EQ(line.flags, (std::array<bool, 5>{true, true, false, true, false}));
    }
  }
  EXPECT_EQ(ftg, (std::vector<std::string>{"FTG: BAW1 is not at an active airport"}));
}

}  // namespace
