// Douglas-Peucker and the point arrays of the document, and agreement with
// Boost.Geometry's simplify on the same polylines.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>

#include "groundmap/polyline.h"

namespace {

using nlohmann::json;

std::vector<int> Kept(const std::vector<LocalPoint>& points, double tolerance) {
  const std::vector<bool> keep = SimplifyPolyline(points, tolerance);
  std::vector<int> indexes;
  for (std::size_t i = 0; i < keep.size(); ++i)
    if (keep[i]) indexes.push_back(static_cast<int>(i));
  return indexes;
}

TEST(SimplifyPolyline, KeepsWhatLiesBeyondTheTolerance) {
  struct Case {
    const char* name;
    std::vector<LocalPoint> points;
    std::vector<int> kept;
  } cases[] = {
      {"empty", {}, {}},
      {"one point", {{1, 1}}, {0}},
      {"two points", {{0, 0}, {1, 1}}, {0, 1}},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {0, 5}},
      {"exactly the tolerance off is dropped", {{0, 0}, {10, 0.5}, {20, 0}}, {0, 2}},
      {"beyond the tolerance is kept", {{0, 0}, {10, 0.5001}, {20, 0}}, {0, 1, 2}},
      // Beyond the chord's end the distance is to the end point.
      {"past the end", {{0, 0}, {10, 0}, {10.4, 0}, {5, 0}}, {0, 2, 3}},
      // Equally far: the first one splits the span (the second would have
      // kept {0, 2, 3}).
      {"ties go to the first", {{0, 0}, {5, 1}, {10, 1}, {15, 0}}, {0, 1, 3}},
      // First and last the same: distances from that point.
      {"closed ring", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, {0, 1, 2, 3, 4}},
      {"closed ring within tolerance", {{0, 0}, {0.2, 0}, {0.2, 0.2}, {0, 0}}, {0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Kept(c.points, 0.5), c.kept);
  }
}

TEST(SimplifyPolyline, AStopEndsALongRunEarly) {
  std::vector<LocalPoint> points;
  for (int i = 0; i < 1000; ++i) points.push_back({static_cast<double>(i), (i % 2) * 10.0});
  const std::atomic<bool> stop{true};
  const std::vector<bool> keep = SimplifyPolyline(points, 0.5, &stop);
  ASSERT_EQ(keep.size(), points.size());
  EXPECT_TRUE(keep.front());
  EXPECT_TRUE(keep.back());
  EXPECT_EQ(std::count(keep.begin(), keep.end(), true), 2);
}

TEST(EncodePolylinePoints, WritesTheKeptPointsToAMillionthOfADegree) {
  // Two points: both kept, only rounded.
  EXPECT_EQ(EncodePolylinePoints({{50.12345649, 8.00000075}, {-50.0000016, -8.1234564}}, 50, 8),
            json::parse("[[50.123456,8.000001],[-50.000002,-8.123456]]"));
  // A straight line of many points keeps its ends, whatever its length.
  std::vector<LatLon> line;
  for (int i = 0; i <= 100; ++i) line.push_back({50.0 + i * 1e-5, 8.0 + i * 2e-5});
  EXPECT_EQ(EncodePolylinePoints(line, 50, 8), json::parse("[[50.0,8.0],[50.001,8.002]]"));
  // A bend of 3 m survives the half-metre tolerance; one of 0.3 m does not.
  const double metre = 1.0 / 111320.0;
  EXPECT_EQ(EncodePolylinePoints({{50, 8}, {50 + 3 * metre, 8.001}, {50, 8.002}}, 50, 8).size(), 3u);
  EXPECT_EQ(EncodePolylinePoints({{50, 8}, {50 + 0.3 * metre, 8.001}, {50, 8.002}}, 50, 8).size(), 2u);
}

// The same polylines through Boost.Geometry's Douglas-Peucker give the same
// kept points. Open random walks in metres avoid the two places where the
// two may differ: a distance that equals the tolerance to the last bit, and
// a result of two equal points, which Boost cuts to one.
TEST(SimplifyPolyline, AgreesWithBoostGeometry) {
  namespace bg = boost::geometry;
  using BoostPoint = bg::model::d2::point_xy<double>;
  std::mt19937 random(25);
  std::normal_distribution<double> step(0.0, 2.0);
  for (int run = 0; run < 200; ++run) {
    std::vector<LocalPoint> points;
    bg::model::linestring<BoostPoint> line;
    double x = 0, y = 0;
    const int n = 3 + run * 5;
    for (int i = 0; i < n; ++i) {
      x += 1.0 + std::abs(step(random));
      y += step(random);
      points.push_back({x, y});
      line.push_back(BoostPoint(x, y));
    }
    bg::model::linestring<BoostPoint> simplified;
    bg::simplify(line, simplified, 0.5);
    std::vector<std::pair<double, double>> boostKept, ours;
    for (const BoostPoint& p : simplified) boostKept.emplace_back(p.x(), p.y());
    const std::vector<bool> keep = SimplifyPolyline(points, 0.5);
    for (std::size_t i = 0; i < points.size(); ++i)
      if (keep[i]) ours.emplace_back(points[i].x, points[i].y);
    ASSERT_EQ(ours, boostKept) << "run " << run << " with " << n << " points";
  }
}

}  // namespace
