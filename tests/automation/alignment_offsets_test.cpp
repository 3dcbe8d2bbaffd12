// A bar's alignment moves its lead-on lines and its REL entrance; a line with
// its own aligned copy and anchors no bar names stay where they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/alignment_offsets.h"
#include "local_frame.h"

namespace {

// A three-node bar around the origin. With shiftEast 0 displayPoints stays empty, which makes it a
// bar without an alignment.
StopBar BarAt(const std::string& id, double shiftEast) {
  StopBar bar;
  bar.airport = "EDDF";
  bar.id = id;
  bar.nodes = Row(0, -10, 0, 10, 3);
  if (shiftEast != 0) bar.displayPoints = Row(shiftEast, -10, shiftEast, 10, 3);
  return bar;
}

TEST(OffsetPolyline, TheLineMovesWithItsBar) {
  LeadOnLine line;
  line.lights = Row(0, 0, -50, 0, 5);
  std::vector<LatLon> scratch;
  const StopBar moved = BarAt("B1", 4);
  const std::vector<LatLon>& shifted = OffsetPolyline(line, &moved, scratch);
  ASSERT_EQ(shifted.size(), 5u);
  EXPECT_NEAR(DistanceMetres(shifted[0], At(4, 0)), 0.0, 1e-6);
  // Both ends are checked: -50 plus the bar's shift of 4 gives -46, so the row slid as a whole and
  // was not stretched.
  EXPECT_NEAR(DistanceMetres(shifted[4], At(-46, 0)), 0.0, 1e-6);

  // Comparing addresses proves that the line's own lights come back, not an equal copy.
  EXPECT_EQ(&OffsetPolyline(line, nullptr, scratch), &line.lights) << "no bar";
  const StopBar still = BarAt("B1", 0);
  EXPECT_EQ(&OffsetPolyline(line, &still, scratch), &line.lights) << "a bar without display points";

  StopBar same = BarAt("B1", 0);
  same.displayPoints = same.nodes;
  // Compared by value: an equal copy would pass here too.
  EXPECT_EQ(OffsetPolyline(line, &same, scratch), line.lights) << "display points on the nodes move nothing";

  // These differ from the original lights, and moved would add 4 more, so either mistake would
  // show.
  line.displayLights = Row(1, 1, -49, 1, 5);
  EXPECT_EQ(OffsetPolyline(line, &moved, scratch), line.displayLights) << "its own aligned copy is never moved";
}

RelAnchor Anchor(const std::string& id, std::vector<LatLon> nodes, std::vector<std::string> runways) {
  RelAnchor anchor;
  anchor.airport = "EDDF";
  anchor.id = id;
  anchor.nodes = std::move(nodes);
  anchor.runways = std::move(runways);
  return anchor;
}

TEST(BuildRelEntrances, UsableAnchorsWithTheirBarsAlignment) {
  RelAnchor out = Anchor("R4", Row(0, 0, 10, 0, 2), {"25C"});
  out.inop = true;
  // Only B1 and R2 may come through: R3 has a single node, R5 names no runway, and R4 is marked
  // inop though otherwise usable.
  const std::vector<RelAnchor> anchors = {
      Anchor("B1", Row(-10, 0, 10, 0, 3), {"25C", "", "APRON", "07C/25C"}),
      Anchor("R2", Row(-10, 0, 10, 0, 2), {"25C"}),
      Anchor("R3", {At(0, 0)}, {"25C"}),
      Anchor("R5", Row(0, 0, 10, 0, 2), {"APRON"}),
      out,
  };
  const std::vector<RelEntrance> entrances = BuildRelEntrances(anchors, CollectBarOffsets({BarAt("B1", 6)}));
  ASSERT_EQ(entrances.size(), 2u);
  EXPECT_EQ(entrances[0].id, "B1");
  EXPECT_NEAR(DistanceMetres(entrances[0].centre, At(6, 0)), 0.0, 1e-6) << "moved with bar B1";
  // The empty name and APRON are dropped, and the rest keep their order and the combined 07C/25C
  // spelling.
  EXPECT_EQ(entrances[0].runways, (std::vector<std::string>{"25C", "07C/25C"}));
  EXPECT_EQ(entrances[1].id, "R2");
  EXPECT_NEAR(DistanceMetres(entrances[1].centre, At(0, 0)), 0.0, 1e-6) << "no bar of that id";
}

}  // namespace
