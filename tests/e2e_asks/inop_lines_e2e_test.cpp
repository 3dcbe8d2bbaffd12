// A lit bar at KROC whose only lead-on line is out of service, while the
// lines are not chosen automatically: there is no line to ask about, so a
// plain click switches the bar on the service, and neither the click nor
// the lead-on evaluation of the dropped bar opens an ask.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asks_e2e.h"

namespace {

using nlohmann::json;

TEST(KrocInopLinesEndToEnd, APlainClickSwitchesALitBarWhoseLinesAreAllOutOfService) {
  TempDir dir;
  KrocService kroc;
  // E-22 has the one line E-22-22.
  kroc.service().act({{"action", "inop"}, {"icao", "KROC"}, {"id", "LEAD-E-22-22"}, {"on", true}});
  ASSERT_EQ(kroc.service().state()["airports"]["KROC"]["lights"]["E-22"], true);
  // The click waits for the map (with the line out of service) to draw E-22;
  // then either its light command's answer or an ask ends the wait, and the
  // evaluation of the dropped bar says what it made of it.
  json scenario = LeadOnScenario(
      {},
      {{{"at", 0.1}, {"click", BarClick("main", "E-22")}},
       {{"at", 0.2},
        {"waitFor",
         WaitForProductLog("status POST KROC/E-22 -> OFF ok|lead-on KROC/E-22: asking - candidates up for the pick")}},
       {{"at", 0.3},
        {"waitFor", WaitForProductLog("lead-on KROC/E-22: (every lead-on line at this bar is out of service|"
                                      "automatic resolution is off|cannot choose)")}}},
      {{"log", true}, {"leadAuto", false}, {"leadShow", 1}});
  scenario["screens"] = json::array({ScreenOver("E-22")});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  const std::string log = dir.File("run/plugin/varnoke.log");
  std::vector<std::string> leadOn = ProductLogLines(log, "lead-on KROC/E-22");
  // A first status read that comes after the first lead-on pass (a loaded
  // machine) leaves the lit bar's note that its automation waits for it.
  const std::string waiting = "lead-on KROC/E-22: light status unavailable - automatic ON paused; OFF available";
  if (!leadOn.empty() && leadOn.front() == waiting) leadOn.erase(leadOn.begin());
  EXPECT_EQ(leadOn, std::vector<std::string>{"lead-on KROC/E-22: every lead-on line at this bar is out of service"})
      << ReadFileOrEmpty(log);
  EXPECT_EQ(ProductLogLines(log, "bar(left-click) KROC/E-22"),
            std::vector<std::string>{"bar(left-click) KROC/E-22 -> OFF"})
      << ReadFileOrEmpty(log);
  EXPECT_EQ(kroc.service().state()["airports"]["KROC"]["lights"]["E-22"], false);
  // No pick window or mini window was put up for the bar.
  for (const json& object : LastObjects(run, "main", 7003))
    EXPECT_EQ(object["id"].get<std::string>().find(Key({"lom", "KROC", "E-22"})), std::string::npos) << object;
  EXPECT_TRUE(LastObjects(run, "main", 7010).empty());
}

}  // namespace
