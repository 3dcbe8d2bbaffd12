// Where lights stand along a bar: points at an arc length of a pixel
// polyline, and rows of positions metres apart on a latitude/longitude path.
#include "scope/stroke_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kMetreNorth = 1.0 / 111320.0;  // one metre north, in degrees of latitude
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool operator==(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

TEST(PointAlongPolyline, WalksTheSegmentsAndStopsAtTheEnds) {
  const std::vector<POINT> line{{0, 0}, {10, 0}, {10, 0}, {10, 20}};
  EXPECT_TRUE(PointAlongPolyline({}, 5) == (POINT{0, 0}));
  EXPECT_TRUE(PointAlongPolyline(line, -1) == (POINT{0, 0}));
  EXPECT_TRUE(PointAlongPolyline(line, 4.4) == (POINT{4, 0}));
  EXPECT_TRUE(PointAlongPolyline(line, 4.5) == (POINT{5, 0})) << "halves away from zero";
  EXPECT_TRUE(PointAlongPolyline(line, 15) == (POINT{10, 5})) << "past the repeated point";
  EXPECT_TRUE(PointAlongPolyline(line, 30) == (POINT{10, 20})) << "exactly the length";
  EXPECT_TRUE(PointAlongPolyline(line, 1e9) == (POINT{10, 20}));
  EXPECT_TRUE(PointAlongPolyline({{3, 4}}, 2) == (POINT{3, 4}));
}

std::vector<double> MetresAlong(const std::vector<StrokePosition>& positions) {
  std::vector<double> metres;
  for (const StrokePosition& p : positions) metres.push_back(p.at.lat / kMetreNorth);
  return metres;
}

TEST(DrawParallelStrokes, CentresTheRowAndKeepsItOnThePath) {
  const std::vector<LatLon> tenMetres{{0, 0}, {10 * kMetreNorth, 0}};
  struct Case {
    std::vector<LatLon> path;
    int count;
    double spacing;
    double where;
    std::vector<double> metres;
  };
  const Case cases[] = {
      {tenMetres, 3, 1.5, kNaN, {3.5, 5, 6.5}},
      {{{0, 0}, {2 * kMetreNorth, 0}}, 3, 1.5, 0.5, {0, 1, 2}},  // -0.5 and 2.5 clamp to the ends
      {tenMetres, 3, 1.5, 0.0, {0, 1.5, 3}},
      {tenMetres, 3, 1.5, 1.0, {7, 8.5, 10}},
      {tenMetres, 0, -1, 0.5, {3.5, 5, 6.5}},  // count and spacing fall back to 3 and 1.5 m
  };
  for (const Case& c : cases) {
    const std::vector<double> metres = MetresAlong(DrawParallelStrokes(c.path, c.count, c.spacing, c.where));
    ASSERT_EQ(metres.size(), c.metres.size());
    for (std::size_t i = 0; i < metres.size(); ++i) EXPECT_NEAR(metres[i], c.metres[i], 1e-6) << i;
  }
}

TEST(DrawParallelStrokes, CrossesSegmentsAndSkipsUnusablePoints) {
  // An L: 4 m north, then 4 m east (at the equator a metre east is kMetreNorth too).
  const std::vector<LatLon> bent{{0, 0}, {kNaN, 1}, {4 * kMetreNorth, 0}, {4 * kMetreNorth, 4 * kMetreNorth}};
  const std::vector<StrokePosition> row = DrawParallelStrokes(bent, 3, 2.0, 0.5);
  ASSERT_EQ(row.size(), 3u);
  EXPECT_EQ(row[0].segment, 0);
  EXPECT_NEAR(row[0].fraction, 0.5, 1e-9);
  EXPECT_EQ(row[2].segment, 1);
  EXPECT_NEAR(row[2].fraction, 0.5, 1e-9);
  EXPECT_NEAR(row[2].at.lon / kMetreNorth, 2.0, 1e-6);

  EXPECT_TRUE(DrawParallelStrokes({{0, 0}, {kNaN, 0}}, 3, 1.5, 0.5).empty()) << "one usable point";
  EXPECT_TRUE(DrawParallelStrokes({{1, 1}, {1, 1}}, 3, 1.5, 0.5).empty()) << "no length";
}

}  // namespace
