// Lead-on lines against the bars around them: the level colours, where a
// lit line runs into another red bar, and whether a pick window marks a line
// as lit. Positions at the equator, where a metre is 1 / 111320 degree both
// ways.
#include "scope/lead_on_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/keys.h"

namespace {

constexpr double kMetre = 1.0 / 111320.0;

LatLon Metres(double north, double east) { return LatLon{north * kMetre, east * kMetre}; }

// B2: lit, 10 m wide across the equator, facing north.
StopBar Blocker() {
  StopBar bar;
  bar.airport = "EDDF";
  bar.id = "B2";
  bar.runways = {"25C"};
  bar.nodes = {Metres(0, -5), Metres(0, 5)};
  bar.face = 0;
  bar.on = true;
  return bar;
}

StopBar OwnBar() {
  StopBar bar = Blocker();
  bar.id = "B1";
  bar.nodes = {Metres(60, -5), Metres(60, 5)};
  bar.on = false;
  return bar;
}

// Ten lights 10 m apart running south from 40 m north of B2, `east` m to
// the side: light 5 stands 10 m behind B2.
LeadOnLine LineThroughB2(double east = 0) {
  LeadOnLine line;
  line.airport = "EDDF";
  line.bar = "B1";
  line.id = "B1-A";
  for (int i = 0; i < 10; ++i) line.lights.push_back(Metres(40 - 10 * i, east));
  return line;
}

TEST(LeadOnGeometry, LevelColoursCycleThroughEight) {
  EXPECT_EQ(LevelColour(1), RGB(64, 200, 224));
  EXPECT_EQ(LevelColour(2), RGB(236, 166, 60));
  EXPECT_EQ(LevelColour(8), RGB(111, 168, 255));
  EXPECT_EQ(LevelColour(9), RGB(64, 200, 224));
  EXPECT_EQ(LevelColour(0), RGB(64, 200, 224));
  EXPECT_EQ(LevelColour(-4), RGB(64, 200, 224));
}

TEST(LeadOnGeometry, ALineRunsIntoAnotherRedBarHeadOn) {
  struct Case {
    const char* name;
    void (*change)(StopBar& blocker, LeadOnLine& line);
    bool lvpOn;
    int lights;
  };
  const Case cases[] = {
      {"a lit bar, met head-on", [](StopBar&, LeadOnLine&) {}, false, 5},
      {"out of service", [](StopBar& b, LeadOnLine&) { b.inop = true; }, false, 10},
      {"dark", [](StopBar& b, LeadOnLine&) { b.on = false; }, false, 10},
      {"its own bar", [](StopBar& b, LeadOnLine&) { b.id = "B1"; }, false, 10},
      {"dark no-entry of no class",
       [](StopBar& b, LeadOnLine&) {
         b.on = false;
         b.noentry = true;
         b.lvp = 0;
       },
       false, 5},
      {"dark no-entry of the other class",
       [](StopBar& b, LeadOnLine&) {
         b.on = false;
         b.noentry = true;
         b.lvp = 2;
       },
       false, 10},
      {"... of this class in LVP",
       [](StopBar& b, LeadOnLine&) {
         b.on = false;
         b.noentry = true;
         b.lvp = 2;
       },
       true, 5},
      {"running the other way", [](StopBar&, LeadOnLine& l) { std::reverse(l.lights.begin(), l.lights.end()); }, false,
       10},
      {"8 m beside it: within 3 m of its end", [](StopBar&, LeadOnLine& l) { l = LineThroughB2(8); }, false, 5},
      {"9 m beside it", [](StopBar&, LeadOnLine& l) { l = LineThroughB2(9); }, false, 10},
      {"another airport", [](StopBar& b, LeadOnLine&) { b.airport = "EDDM"; }, false, 10},
  };
  for (const Case& c : cases) {
    StopBar blocker = Blocker();
    LeadOnLine line = LineThroughB2();
    c.change(blocker, line);
    EXPECT_EQ(BarGeometry(line, {OwnBar(), blocker}, c.lvpOn, false), c.lights) << c.name;
  }
}

TEST(LeadOnGeometry, AdjustedLightsAndTheOwnBarsAlignmentCountWhenAsked) {
  LeadOnLine line = LineThroughB2(50);  // authored far beside B2
  StopBar own = OwnBar();
  EXPECT_EQ(BarGeometry(line, {own, Blocker()}, false, true), 10);
  // The own bar was aligned 50 m west: its line moves with it.
  own.displayPoints = {Metres(60, -55), Metres(60, -45)};
  EXPECT_EQ(BarGeometry(line, {own, Blocker()}, false, true), 5);
  EXPECT_EQ(BarGeometry(line, {own, Blocker()}, false, false), 10) << "authored points";
  // The line's own display lights win over the bar's alignment.
  line.displayLights = LineThroughB2(40).lights;
  EXPECT_EQ(BarGeometry(line, {own, Blocker()}, false, true), 10);
}

TEST(LeadOnGeometry, APickWindowMarksALineByItsOwnStateOrByTheLineItJoins) {
  const std::unordered_map<std::string, std::string> nobody;
  const std::unordered_map<std::string, std::string> held{{MakeCompositeKey("EDDF", "25C"), "EDDF_GND"},
                                                          {MakeCompositeKey("EDDF", "07L"), "EDDF_GND"}};
  std::unordered_map<std::string, bool> states;
  StopBar own = OwnBar();
  LeadOnLine line = LineThroughB2();
  StopBar blocker = Blocker();
  blocker.on = false;

  EXPECT_TRUE(BarGeometryForMenu(line, {line}, {own, blocker}, nobody, states, false)) << "active, nobody's";
  EXPECT_FALSE(BarGeometryForMenu(line, {line}, {own, blocker}, held, states, false)) << "held, line dark";
  states[MakeCompositeKey("EDDF", "B1-A")] = true;
  EXPECT_TRUE(BarGeometryForMenu(line, {line}, {own, blocker}, held, states, false)) << "the service has it on";
  own.noentry = true;
  EXPECT_FALSE(BarGeometryForMenu(line, {line}, {own, blocker}, nobody, states, false)) << "active no-entry";
  EXPECT_FALSE(BarGeometryForMenu(LeadOnLine{}, {}, {own}, nobody, states, false)) << "no lights";

  // A CAT II/III bar outside LVP: the line of an active bar that starts
  // within 3 m of it decides.
  own.noentry = false;
  own.lvp = 2;
  StopBar other = blocker;
  other.id = "C1";
  other.runways = {"07L"};
  other.lvp = 1;
  other.nodes = {Metres(80, -5), Metres(80, 5)};
  LeadOnLine joined = LineThroughB2(2);
  joined.bar = "C1";
  joined.id = "C1-A";
  states.clear();
  EXPECT_FALSE(BarGeometryForMenu(line, {line, joined}, {own, blocker, other}, held, states, false));
  joined.evalOn = true;
  EXPECT_TRUE(BarGeometryForMenu(line, {line, joined}, {own, blocker, other}, held, states, false));
  joined = LineThroughB2(4);  // 4 m away: not joined
  joined.bar = "C1";
  joined.id = "C1-A";
  EXPECT_TRUE(BarGeometryForMenu(line, {line, joined}, {own, blocker, other}, held, states, false));
  own.on = true;
  EXPECT_FALSE(BarGeometryForMenu(line, {line}, {own, blocker, other}, held, states, false)) << "its bar is red";
}

}  // namespace
