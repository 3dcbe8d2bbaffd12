// The sector file's GEO lines and REGIONS near an airport, as the export
// reads them from the host and writes them into the document.
#include <gtest/gtest.h>

#include <cmath>

#include "groundmap/sector_shapes.h"
#include "groundmap/sector_host.h"

namespace {

using nlohmann::json;

// Builds sector elements at measured distances from an airport, lets the export collect them
// through the fake host, and checks which shapes are kept, joined, cut off or written out. Collect
// does a whole walk in one go; one test instead drives the same walk in slices and expects equal
// results. Shapes come back as one set per airport, each holding GEO lines and regions by name and
// a count of stored shapes.
const AirportReference kAirport{"EDDF", {50.0, 8.0}};
const double kMetreNorth = 1.0 / 111320.0;
const double kMetreEast = 1.0 / (111320.0 * std::cos(50.0 * 3.14159265358979 / 180.0));

class SectorShapesTest : public ::testing::Test {
 protected:
  // The host is installed for this call only, so a test can install it again, or another one,
  // afterwards.
  SectorShapeMaps Collect() {
    SectorHostScope scope(host_);
    BareGroundMapPlugIn plugin;
    return CollectSectorShapes(plugin, {kAirport}).at(0);
  }
  SectorHost host_;
};

TEST_F(SectorShapesTest, KeepsElementsWithAPointWithinFourKilometres) {
  // One point at 3999 m is enough to keep the whole element, though its other end is far away. The
  // element "east" fails by a single metre, which also checks the scaling of longitude.
  host_.AddGeo("near", {{50 + 3999 * kMetreNorth, 8}, {51, 9}});
  host_.AddGeo("north", {{50 + 5000 * kMetreNorth, 8 + 100 * kMetreEast}, {50 + 6000 * kMetreNorth, 8}});
  host_.AddGeo("east", {{50, 8 + 4001 * kMetreEast}, {50, 8 + 5000 * kMetreEast}});
  host_.AddGeo("one point", {{50, 8}});
  host_.AddRegion(std::nullopt, {{50, 8}, {50.001, 8}, {50.001, 8.001}});
  const SectorShapeMaps shapes = Collect();
  EXPECT_EQ(shapes.geo.size(), 1u);
  EXPECT_EQ(shapes.geo.count("near"), 1u);
  ASSERT_EQ(shapes.regions.count(""), 1u);  // no name reads as ""
  EXPECT_EQ(shapes.stored, 2);
}

TEST_F(SectorShapesTest, GeoElementsOfOneNameJoinEndToStart) {
  host_.AddGeo(" TWY A\t", {{50, 8}, {50.001, 8}});
  // The gap of 5e-8 degrees is about 6 mm, so the ends count as the same point and the joined line
  // has 2 + 2 - 1 = 3 points.
  host_.AddGeo("TWY A", {{50.001 + 5e-8, 8}, {50.002, 8}});   // continues the first
  host_.AddGeo("TWY A", {{50.01, 8}, {50.011, 8}});           // starts elsewhere
  host_.AddGeo("TWY B", {{50.002, 8}, {50.003, 8}});          // another name
  host_.AddRegion("APRON", {{50, 8}, {50.001, 8}, {50.001, 8.001}});
  // Starts exactly where the first region ends, yet regions are not joined.
  host_.AddRegion("APRON", {{50.001, 8.001}, {50.002, 8.001}, {50.002, 8.002}});
  const SectorShapeMaps shapes = Collect();
  ASSERT_EQ(shapes.geo.at("TWY A").size(), 2u);
  EXPECT_EQ(shapes.geo.at("TWY A")[0].size(), 3u);
  EXPECT_EQ(shapes.regions.at("APRON").size(), 2u);
  // Six elements but five shapes: an element that continues another adds no shape of its own.
  EXPECT_EQ(shapes.stored, 5);

  // In the document: GEO by name, then REGIONS; names are not written.
  const json sector = SectorShapesDocument(shapes, 50, 8);
  json flags = json::array();
  for (const json& shape : sector) flags.push_back({shape["region"], shape["pts"].size()});
  EXPECT_EQ(flags, json::parse("[[false,2],[false,2],[false,2],[true,3],[true,3]]"));
  EXPECT_EQ(sector[0]["pts"], json::parse("[[50.0,8.0],[50.002,8.0]]"));  // joined and simplified
}

TEST_F(SectorShapesTest, AnElementsPointsEndAtZeroZeroOrAfterFiveHundredTwelve) {
  std::vector<LatLon> many;
  // The zigzag puts every second point about 7 m to the side.
  for (int i = 0; i < 600; ++i) many.push_back({50 + i * 1e-5, 8 + (i % 2) * 1e-4});
  host_.AddGeo("long", many);
  host_.AddGeo("cut", {{50, 8}, {50.001, 8}, {0, 0}, {50.002, 8.002}});
  const SectorShapeMaps shapes = Collect();
  EXPECT_EQ(shapes.geo.at("long")[0].size(), 512u);
  // Index 511 is the 512th point, so the host is not even asked for the points beyond the limit.
  EXPECT_EQ(host_.highestPointAsked, 511);
  EXPECT_EQ(shapes.geo.at("cut")[0].size(), 2u);
}

TEST_F(SectorShapesTest, StoresAtMostSixThousandShapes) {
  for (int i = 0; i < kMaxSectorShapes + 5; ++i) host_.AddRegion("r", {{50, 8}, {50.001, 8}});
  host_.AddGeo("late", {{50, 8}, {50.001, 8}});
  const SectorShapeMaps shapes = Collect();
  EXPECT_EQ(shapes.stored, kMaxSectorShapes);
  // The one GEO line takes a place first, which leaves one fewer for the regions even though it
  // was added last.
  EXPECT_EQ(shapes.regions.at("r").size(), static_cast<std::size_t>(kMaxSectorShapes - 1));
  EXPECT_EQ(shapes.geo.count("late"), 1u);  // GEO is walked first

  // Full: the walk stops, nothing more is read.
  SectorHost full;
  // Different names keep the elements from being joined, so each one uses up a place.
  for (int i = 0; i < kMaxSectorShapes + 5; ++i) full.AddGeo("g" + std::to_string(i), {{50, 8}, {50.001, 8}});
  full.AddRegion("r", {{50, 8}, {50.001, 8}});
  SectorHostScope scope(full);
  BareGroundMapPlugIn plugin;
  const SectorShapeMaps capped = CollectSectorShapes(plugin, {kAirport}).at(0);
  EXPECT_EQ(capped.stored, kMaxSectorShapes);
  EXPECT_TRUE(capped.regions.empty());
  EXPECT_EQ(full.positionCalls, kMaxSectorShapes * 3);  // two points and the end of each
}

// A walk left and resumed at later calls reads what one walk reads, within
// its budget per call.
TEST_F(SectorShapesTest, AWalkInSlicesFindsWhatOneWalkFinds) {
  for (int i = 0; i < 30; ++i) {
    std::vector<LatLon> points;
    for (int p = 0; p < 40; ++p) points.push_back({50 + i * 1e-4 + p * 1e-5, 8 + (p % 2) * 1e-5});
    // Names repeat every seven and every five elements, so shapes of one name are gathered across
    // several slices and their order must survive the breaks.
    host_.AddGeo("g" + std::to_string(i % 7), points);
    host_.AddRegion("r" + std::to_string(i % 5), points);
  }
  const SectorShapeMaps whole = Collect();
  SectorHostScope scope(host_);
  BareGroundMapPlugIn plugin;
  SectorWalk walk = StartSectorWalk({kAirport});
  int calls = 0;
  bool done = false;
  while (!done) {
    // Ends the test if the walk never reports that it is done.
    ASSERT_LT(++calls, 100);
    // Reset before each slice, because the budget applies to a single call.
    host_.positionCalls = 0;
    done = ContinueSectorWalk(plugin, walk, 300);
    EXPECT_LE(host_.positionCalls, 300 + 41);  // one element past the budget, whole
  }
  // 60 elements of 41 reads make 2460 in all. With at most 341 a call that takes eight calls or
  // more, so the walk really was interrupted.
  EXPECT_GT(calls, 5);
  EXPECT_EQ(walk.shapes.at(0).geo, whole.geo);
  EXPECT_EQ(walk.shapes.at(0).regions, whole.regions);
  EXPECT_EQ(walk.shapes.at(0).stored, whole.stored);
}

TEST_F(SectorShapesTest, EachAirportGetsItsOwnShapes) {
  host_.AddGeo("at EDDF", {{50, 8}, {50.001, 8}});
  host_.AddGeo("at EDDM", {{48.35, 11.78}, {48.351, 11.78}});
  SectorHostScope scope(host_);
  BareGroundMapPlugIn plugin;
  const std::vector<SectorShapeMaps> shapes =
      CollectSectorShapes(plugin, {kAirport, {"EDDM", {48.35, 11.78}}});
  // The sets come in the order in which the airports were given.
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].geo.count("at EDDF"), 1u);
  EXPECT_EQ(shapes[0].geo.count("at EDDM"), 0u);
  EXPECT_EQ(shapes[1].geo.count("at EDDM"), 1u);
}

}  // namespace
