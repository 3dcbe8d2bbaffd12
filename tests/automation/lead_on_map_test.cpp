// The map the lead-on ticks share: made anew when the tables' stamp moved,
// kept while it stays, with what switches from tick to tick copied on its
// own.
#include <gtest/gtest.h>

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

// At the stamp it was made at, the map stays and only the switched states
// come from the tables; at any other stamp it is made anew of them.
TEST(LeadOnMapTest, TheStampDecidesWhetherTheMapIsMadeAnew) {
  std::vector<StopBar> bars = {Bar()};
  std::vector<LeadOnLine> lines = {Line()};
  std::shared_ptr<const LeadOnMap> map;
  std::vector<char> on, out;
  CopyLeadOnTables(bars, lines, 5, map, on, out);
  const std::shared_ptr<const LeadOnMap> first = map;
  ASSERT_TRUE(first);
  EXPECT_EQ(first->stamp, 5u);

  bars[0].on = true;
  lines[0].inop = true;
  CopyLeadOnTables(bars, lines, 5, map, on, out);
  EXPECT_EQ(map, first);
  EXPECT_EQ(on, std::vector<char>{1});
  EXPECT_EQ(out, std::vector<char>{1});

  lines[0].rwy = "07C";
  bars[0].face = 270;
  CopyLeadOnTables(bars, lines, 6, map, on, out);
  ASSERT_NE(map, first);
  EXPECT_EQ(map->stamp, 6u);
  EXPECT_EQ(map->lines[0].rwy, "07C");
  EXPECT_EQ(map->bars[0].face, 270);
}

// Nothing may read a switched state from the map: it holds none, whatever
// the tables held when it was made.
TEST(LeadOnMapTest, TheMapHoldsNoSwitchedState) {
  StopBar bar = Bar();
  bar.on = bar.inop = bar.ihpLit = bar.serverIhpLit = bar.serverOn = true;
  bar.ihpState = bar.serverIhpState = 1;
  LeadOnLine line = Line();
  line.evalOn = line.inop = true;
  line.evalCode = 3;
  const std::shared_ptr<const LeadOnMap> map = MakeLeadOnMap({bar}, {line}, 1);
  EXPECT_EQ(map->bars[0], Bar());
  EXPECT_EQ(map->lines[0], Line());
}

TEST(LeadOnMapTest, BarsOrLinesComingOrGoingMakeANewMap) {
  std::vector<StopBar> bars = {Bar()};
  std::vector<LeadOnLine> lines = {Line()};
  std::shared_ptr<const LeadOnMap> map;
  std::vector<char> on, out;
  CopyLeadOnTables(bars, lines, 1, map, on, out);
  std::shared_ptr<const LeadOnMap> last = map;

  LeadOnLine second = Line();
  second.id = "L2";
  lines.push_back(second);
  CopyLeadOnTables(bars, lines, 2, map, on, out);
  EXPECT_NE(map, last);
  EXPECT_EQ(map->lines.size(), 2u);
  EXPECT_EQ(out.size(), 2u);

  last = map;
  bars.clear();
  CopyLeadOnTables(bars, lines, 3, map, on, out);
  EXPECT_NE(map, last);
  EXPECT_TRUE(map->bars.empty());
  EXPECT_TRUE(on.empty());
}

}  // namespace
