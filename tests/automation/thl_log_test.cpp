// THL.log's block per tick: the header, the aircraft that matter to a THL
// runway with the engine's values, and the runways that are red or armed.
#include "automation/thl_log.h"

#include <gtest/gtest.h>

#include "automation_fixture.h"
#include "util/text.h"

namespace {

// Only text closed by a line break becomes a line; a tail without one is dropped and fails the
// check at the end. An empty block gives no lines and passes.
std::vector<std::string> Lines(const std::string& block) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = block.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(block.substr(start, end - start));
  }
  EXPECT_EQ(start, block.size()) << "the block ends with a line break";
  return lines;
}

// The state is filled in by hand rather than predicted, so a test can pair any red, armed and
// hazard values with any scene.
ThlRunway Display(const AutomationRunway& r, bool red, const std::string& armed, const std::string& hazard,
                  bool anticipated = false) {
  ThlRunway d;
  d.runway = r;
  d.red = red;
  d.armed = armed;
  d.hazard = hazard;
  d.anticipated = anticipated;
  return d;
}

// Both runways count in rwys=2, yet being neither red nor armed they add no line.
TEST(ThlLog, WithoutTrafficTheBlockIsItsHeader) {
  const std::vector<AutomationRunway> runways = KrocDirections("04/22");
  const TestScene s(runways, {});
  EXPECT_EQ(FormatThlTickLog("12:00:00", s.params, s.set, s.scene,
                             {Display(runways[0], false, "", ""), Display(runways[1], false, "", "")}),
            "12:00:00  TICK RevaDirid  rwys=2  traffic=0\n");
}

TEST(ThlLog, AircraftLinesShowTheValuesAndTagsAndRunwayLinesTheState) {
  const AutomationRunway r22 = KrocDirection("04/22", "22");
  TrafficTarget dep = TargetOn("DEP1", r22, 0, 0, 0, 0);
  dep.origin = "KROC";
  dep.aircraftType = "B738";
  // Half the strip's width, measured from the centreline. LEFT30 at 30 m is inside it; CLOSING
  // starts 22.5 m beyond it and at 5 m/s needs 22.5 / 5 = 4.5 s, the tin expected below.
  const double windowHalf = r22.halfWidth + 15.0;
  const std::vector<ThlTarget> targets = {
      ThlTargetOf(dep),
      ThlTargetOf(TargetOn("LEFT30", r22, 500, 30, 0, 0)),                     // in the strip
      ThlTargetOf(TargetOn("CLOSING", r22, 800, windowHalf + 22.5, 90, 5 / 0.514444)),  // 4.5 s out
      ThlTargetOf(TargetOn("AWAY", r22, 800, 60, -90, 10)),                    // not listed
      ThlTargetOf(TargetOn("SLOWLY", r22, 800, 60, 90, 0.5)),                  // closes at 0.26 m/s: not listed
  };
  const TestScene s({r22}, targets);
  const std::vector<std::string> lines =
      Lines(FormatThlTickLog("08:15:30", s.params, s.set, s.scene, {Display(r22, true, "DEP1", "CLOSING", true)}));
  // The header, three aircraft and one runway. AWAY and SLOWLY get no line but still count in
  // traffic=5.
  ASSERT_EQ(lines.size(), 5u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "08:15:30  TICK RevaDirid  rwys=1  traffic=5");
  EXPECT_TRUE(lines[1].starts_with("    DEP1     ")) << lines[1];
  EXPECT_NE(lines[1].find(" gs=  0kt hdg="), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(" alt=  559 org=KROC type=B738 | KROC 22   ON  s="), std::string::npos) << lines[1];
  // DEP1 is already in the strip, so tin is a dash; for CLOSING, still outside, clr is the dash
  // instead.
  EXPECT_TRUE(lines[1].ends_with("tin=- clr=126.2  <ARMED>")) << lines[1];
  EXPECT_NE(lines[2].find("LEFT30   "), std::string::npos);
  // An origin or type left empty prints as a dash.
  EXPECT_NE(lines[2].find("org=-    type=-    | KROC 22   ON  s=   30 t=   500"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find("| KROC 22   app s=   60 t=   800 rel=  90 closure=  5.0 tin=4.5 clr=-  <HAZARD,anticip>"),
            std::string::npos)
      << lines[3];
  EXPECT_EQ(lines[4], "    THL KROC/22  ON   armed=DEP1  hazard=CLOSING  ANTICIPATED");
}

TEST(ThlLog, OnlyRunwaysThatAreRedOrArmedGetALine) {
  const std::vector<AutomationRunway> runways = KrocDirections("04/22");
  const TestScene s(runways, {});
  // Being armed is enough for a line: 22 is not red, so it reads off, with a dash for the hazard
  // it lacks.
  const std::vector<std::string> lines = Lines(FormatThlTickLog(
      "00:00:01", s.params, s.set, s.scene, {Display(runways[0], false, "", ""), Display(runways[1], false, "DEP1", "")}));
  EXPECT_EQ(lines, (std::vector<std::string>{"00:00:01  TICK RevaDirid  rwys=2  traffic=0",
                                              "    THL KROC/22  off  armed=DEP1  hazard=-"}));
  EXPECT_EQ(FormatSecondsOrDash(3.24), "3.2");
  // A huge time prints as a dash, while zero is a real time and keeps its number.
  EXPECT_EQ(FormatSecondsOrDash(1e17), "-");
  EXPECT_EQ(FormatSecondsOrDash(0.0), "0.0");
}

}  // namespace
