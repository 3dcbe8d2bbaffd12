// A quiet tower: once KROC's map, claims and light states are in, the
// plug-in stops asking the host to redraw its screens, and a click on a bar
// still redraws at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kroc.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

std::vector<double> RefreshTimes(const SimRun& run) {
  std::vector<double> times;
  for (const json& event : run.Events("refreshRequest")) times.push_back(event["t"].get<double>());
  return times;
}

TEST(KrocIdleEndToEnd, NothingChangingAsksForNoRedrawAndAClickStillRedrawsAtOnce) {
  TempDir dir;
  KrocService kroc;
  // The shift-click waits until the map registered the bars, so the quiet
  // stretch that follows it starts with everything loaded.
  const json scenario = KrocScenario(20.0, {{"log", true}},
                                     {{{"at", 1.0}, {"click", BarClick("main", "A-04", true)}},
                                      {{"at", 18.0}, {"click", BarClick("main", "A1")}}});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // Both clicks as the host delivered them.
  std::map<std::string, double> clickedAt;
  for (const json& input : run.Events("screenInput")) clickedAt[input["object"]["id"]] = input["t"].get<double>();
  ASSERT_EQ(clickedAt.size(), 2u) << run.Describe();
  const double loaded = clickedAt.at(KrocKey("A-04"));
  const double clicked = clickedAt.at(KrocKey("A1"));

  // The switch of A-04 settles (its acknowledgement, the passes that read it
  // back) within a few seconds, later on a busy machine; every timer call
  // after that used to ask for a redraw. The 8 s before the second click are
  // well clear of it.
  const double quietFrom = std::max(loaded + 4.0, clicked - 8.0);
  int quiet = 0;
  bool redrawnAfterClick = false;
  for (const double t : RefreshTimes(run)) {
    if (t >= quietFrom && t < clicked) ++quiet;
    // The click's own redraw, within the host's next refresh period.
    if (t >= clicked && t <= clicked + 0.5) redrawnAfterClick = true;
  }
  EXPECT_LE(quiet, 1) << loaded << " " << ::testing::PrintToString(RefreshTimes(run));
  EXPECT_TRUE(redrawnAfterClick) << clicked << " " << ::testing::PrintToString(RefreshTimes(run));

  std::vector<std::string> bodies;
  for (const json& request : kroc.service().RequestsTo("POST", "/api/status/KROC")) bodies.push_back(request["body"]);
  EXPECT_EQ(bodies.back(), R"({"id":"A1","on":false})");
}

}  // namespace
