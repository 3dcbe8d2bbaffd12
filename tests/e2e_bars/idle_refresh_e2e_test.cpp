// A quiet tower: once KROC's map, claims and light states are in, the
// plug-in stops asking the host to redraw its screens, and a click on a bar
// still redraws at once.
#include <gtest/gtest.h>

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
  // stretch that follows starts with everything loaded.
  const json scenario = KrocScenario(14.0, {{"log", true}},
                                     {{{"at", 1.0}, {"click", BarClick("main", "A-04", true)}},
                                      {{"at", 12.0}, {"click", BarClick("main", "A1")}}});
  const SimRun run = kroc.Run(scenario, dir.File("run"));
  ASSERT_EQ(run.exitCode, 0) << run.Describe();

  // The click on A1 as the host delivered it.
  double clickedAt = -1.0;
  for (const json& input : run.Events("screenInput")) {
    if (input["object"]["id"] == KrocKey("A1")) clickedAt = input["t"].get<double>();
  }
  ASSERT_GT(clickedAt, 0.0) << run.Describe();

  int quiet = 0;
  bool redrawnAfterClick = false;
  for (const double t : RefreshTimes(run)) {
    if (t >= 5.0 && t < 12.0) ++quiet;
    // The click's own redraw, within the host's next refresh period.
    if (t >= clickedAt && t <= clickedAt + 0.5) redrawnAfterClick = true;
  }
  // Seven timer calls with nothing new: each used to ask for a redraw.
  EXPECT_LE(quiet, 1) << ::testing::PrintToString(RefreshTimes(run));
  EXPECT_TRUE(redrawnAfterClick) << clickedAt << " " << ::testing::PrintToString(RefreshTimes(run));

  std::vector<std::string> bodies;
  for (const json& request : kroc.service().RequestsTo("POST", "/api/status/KROC")) bodies.push_back(request["body"]);
  EXPECT_EQ(bodies.back(), R"({"id":"A1","on":false})");
}

}  // namespace
