// The map the lead-on ticks share: a change of anything the evaluation reads
// of a bar or line makes a new map; a change of what switches from tick to
// tick keeps it and reaches the tick by its own copy.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/lead_on_evaluation.h"
#include "automation/lead_on_layout.h"

namespace {

StopBar Bar() {
  StopBar bar;
  bar.airport = "EDDF";
  bar.id = "B1";
  bar.name = "B1";
  bar.nodes = {{50.0, 8.0}, {50.0, 8.001}};
  bar.runways = {"07C/25C"};
  bar.face = 90;
  return bar;
}

LeadOnLine Line() {
  LeadOnLine line;
  line.airport = "EDDF";
  line.bar = "B1";
  line.id = "L1";
  line.rwy = "25C";
  line.lights = {{50.0, 8.0}, {50.0, 7.999}};
  return line;
}

struct Change {
  const char* name;
  std::function<void(StopBar&, LeadOnLine&)> apply;
  bool sameMap;
};

TEST(LeadOnMapTest, OnlyAChangeOfWhatSwitchesKeepsTheMap) {
  const std::vector<Change> changes = {
      // Read from the map: each makes a new one.
      {"bar nodes", [](StopBar& b, LeadOnLine&) { b.nodes[1].lon += 1e-6; }, false},
      {"bar display points", [](StopBar& b, LeadOnLine&) { b.displayPoints = {{50.0, 8.0}}; }, false},
      {"bar runways", [](StopBar& b, LeadOnLine&) { b.runways = {"18/36"}; }, false},
      {"bar face", [](StopBar& b, LeadOnLine&) { b.face = 270; }, false},
      {"bar lvp", [](StopBar& b, LeadOnLine&) { b.lvp = 2; }, false},
      {"bar no entry", [](StopBar& b, LeadOnLine&) { b.noentry = true; }, false},
      {"bar link", [](StopBar& b, LeadOnLine&) { b.link = "B2"; }, false},
      {"bar name", [](StopBar& b, LeadOnLine&) { b.name = "Alpha"; }, false},
      {"bar id", [](StopBar& b, LeadOnLine&) { b.id = "B2"; }, false},
      {"line lights", [](StopBar&, LeadOnLine& l) { l.lights.push_back({50.0, 7.998}); }, false},
      {"line display lights", [](StopBar&, LeadOnLine& l) { l.displayLights = {{50.0, 8.0}}; }, false},
      {"line runway", [](StopBar&, LeadOnLine& l) { l.rwy = "07C"; }, false},
      {"line default", [](StopBar&, LeadOnLine& l) { l.def = true; }, false},
      {"line note", [](StopBar&, LeadOnLine& l) { l.note = "apron"; }, false},
      {"line offset", [](StopBar&, LeadOnLine& l) { l.corr = 2.5; }, false},
      {"line sensor start", [](StopBar&, LeadOnLine& l) { l.s1 = 10; }, false},
      {"line display sensor end", [](StopBar&, LeadOnLine& l) { l.displayS2 = 40; }, false},
      {"line bar", [](StopBar&, LeadOnLine& l) { l.bar = "B2"; }, false},
      // Switched from tick to tick: copied with each tick instead.
      {"bar lit", [](StopBar& b, LeadOnLine&) { b.on = true; }, true},
      {"bar echoed lit", [](StopBar& b, LeadOnLine&) { b.serverOn = true; }, true},
      {"bar out of service", [](StopBar& b, LeadOnLine&) { b.inop = true; }, true},
      {"bar ihp forced", [](StopBar& b, LeadOnLine&) { b.ihpState = 1; }, true},
      {"line drawn lit", [](StopBar&, LeadOnLine& l) { l.evalOn = true; }, true},
      {"line drawn cut", [](StopBar&, LeadOnLine& l) { l.evalCode = 3; }, true},
      {"line out of service", [](StopBar&, LeadOnLine& l) { l.inop = true; }, true},
  };
  for (const Change& c : changes) {
    std::vector<StopBar> bars = {Bar()};
    std::vector<LeadOnLine> lines = {Line()};
    std::shared_ptr<const LeadOnMap> map;
    std::vector<char> on, out;
    CopyLeadOnTables(bars, lines, map, on, out);
    const std::shared_ptr<const LeadOnMap> first = map;
    c.apply(bars[0], lines[0]);
    CopyLeadOnTables(bars, lines, map, on, out);
    EXPECT_EQ(map == first, c.sameMap) << c.name;
    ASSERT_EQ(map->bars.size(), 1u);
    EXPECT_TRUE(SameMapBar(map->bars[0], bars[0])) << c.name;
    EXPECT_TRUE(SameMapLine(map->lines[0], lines[0])) << c.name;
    EXPECT_EQ(on, std::vector<char>{bars[0].on}) << c.name;
    EXPECT_EQ(out, std::vector<char>{lines[0].inop}) << c.name;
  }
}

TEST(LeadOnMapTest, BarsOrLinesComingOrGoingMakeANewMap) {
  std::vector<StopBar> bars = {Bar()};
  std::vector<LeadOnLine> lines = {Line()};
  std::shared_ptr<const LeadOnMap> map;
  std::vector<char> on, out;
  CopyLeadOnTables(bars, lines, map, on, out);
  std::shared_ptr<const LeadOnMap> last = map;

  LeadOnLine second = Line();
  second.id = "L2";
  lines.push_back(second);
  CopyLeadOnTables(bars, lines, map, on, out);
  EXPECT_NE(map, last);
  EXPECT_EQ(map->lines.size(), 2u);
  EXPECT_EQ(out.size(), 2u);

  last = map;
  bars.clear();
  CopyLeadOnTables(bars, lines, map, on, out);
  EXPECT_NE(map, last);
  EXPECT_TRUE(map->bars.empty());
  EXPECT_TRUE(on.empty());
}

}  // namespace
