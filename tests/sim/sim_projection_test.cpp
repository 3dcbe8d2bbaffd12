// The screens' projection and the registry of screen objects, beneath the
// host's coordinate answers and its hit tests.
#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include "sim/projection.h"
#include "sim/screen_objects.h"

namespace {

// Checks the screen geometry and the object registry by direct calls, without a host run. At turns
// a zoom and a rotation into a full projection with a fixed centre and size, and the parameterised
// tests compare positions and pixels under five such views. Objects builds a registry with
// overlapping and repeated entries, whose order of registration decides what the hit test and the
// search return.
struct View {
  double metresPerPixel;
  double rotationDeg;
};

void PrintTo(const View& v, std::ostream* os) { *os << v.metresPerPixel << " m/px, " << v.rotationDeg << " deg"; }

Projection At(const View& v) {
  Projection p;
  p.centreLat = 43.1162;
  p.centreLon = -77.6707;
  p.metresPerPixel = v.metresPerPixel;
  p.rotationDeg = v.rotationDeg;
  p.width = 1281;  // odd: the centre falls between pixels
  p.height = 800;
  return p;
}

class ProjectionViews : public ::testing::TestWithParam<View> {};

TEST_P(ProjectionViews, EveryPixelComesBackFromItsPosition) {
  const Projection p = At(GetParam());
  // The grid reaches past the 1281 by 800 screen on all sides, so points off the screen must
  // survive the round trip too. It has 44 rows of 47 points, and ASSERT stops at the first bad
  // one.
  for (int y = -400; y <= 1200; y += 37) {
    for (int x = -300; x <= 1600; x += 41) {
      double lat = 0, lon = 0;
      PixelToPosition(p, POINT{x, y}, &lat, &lon);
      const POINT back = PositionToPixel(p, lat, lon);
      ASSERT_EQ(back.x, x) << y;
      ASSERT_EQ(back.y, y) << x;
    }
  }
}

TEST_P(ProjectionViews, TheRotationBearingPointsStraightUp) {
  const Projection p = At(GetParam());
  const double r = GetParam().rotationDeg * 3.14159265358979323846 / 180;
  // 1000 m along the bearing that points up.
  const double lat = p.centreLat + 1000 * std::cos(r) / 111195.08;
  // A degree of longitude shrinks with the cosine of the latitude, here from about 111 km to 81
  // km. At 2.5 m per pixel the 1000 m are 400 pixels, so that view expects y = 400 - 400 = 0.
  const double lon = p.centreLon + 1000 * std::sin(r) / (111195.08 * std::cos(p.centreLat * 3.14159265358979323846 / 180));
  const PixelPoint at = PositionToPixelExact(p, lat, lon);
  EXPECT_NEAR(at.x, p.width / 2.0, 0.01);
  EXPECT_NEAR(at.y, p.height / 2.0 - 1000 / p.metresPerPixel, 0.01);
  // Screen y grows downwards, so straight up is (0, -1).
  const PixelPoint up = BearingOnScreen(p, GetParam().rotationDeg);
  EXPECT_NEAR(up.x, 0, 1e-9);
  EXPECT_NEAR(up.y, -1, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Views, ProjectionViews,
                         ::testing::Values(View{2.5, 0}, View{0.5, 90}, View{40, -45}, View{3.4, 180},
                                           View{1, 359}));

TEST(Projection, EastLiesRightWhenNorthIsUp) {
  const Projection p = At({2, 0});
  const POINT centre = PositionToPixel(p, p.centreLat, p.centreLon);
  EXPECT_EQ(centre.x, 641);  // 640.5 rounds away from zero
  EXPECT_EQ(centre.y, 400);
  const POINT east = PositionToPixel(p, p.centreLat, p.centreLon + 0.01);
  EXPECT_GT(east.x, centre.x);
  EXPECT_EQ(east.y, centre.y);
}

ScreenObjects Objects() {
  ScreenObjects objects;
  objects.Add({9001, "under", RECT{0, 0, 50, 50}, false, ""});
  objects.Add({9001, "over", RECT{40, 40, 60, 60}, true, ""});
  objects.Add({9001, "under", RECT{100, 100, 110, 110}, false, "second"});
  return objects;
}

TEST(ScreenObjects, HitTestsTheLastRegisteredFirstWithOpenRightAndBottomEdges) {
  const ScreenObjects objects = Objects();
  // 45,45 lies in both overlapping rectangles and goes to the later one. 50,10 is on the right
  // edge of a rectangle that ends at 50 and misses, while 59,59 is still inside one that ends at
  // 60.
  const struct {
    POINT at;
    const char* id;  // null: nothing
  } cases[] = {{{45, 45}, "over"}, {{39, 39}, "under"}, {{0, 0}, "under"},  {{50, 10}, nullptr},
               {{60, 50}, nullptr}, {{59, 59}, "over"},  {{105, 109}, "under"}, {{-1, 0}, nullptr}};
  for (const auto& c : cases) {
    const ScreenObject* hit = objects.HitTest(c.at);
    // A null id must not reach the comparison with a std::string, which would read through it.
    if (!c.id) {
      EXPECT_EQ(hit, nullptr) << c.at.x << "," << c.at.y;
    } else {
      ASSERT_NE(hit, nullptr) << c.at.x << "," << c.at.y;
      EXPECT_EQ(hit->id, c.id) << c.at.x << "," << c.at.y;
    }
  }
}

TEST(ScreenObjects, FindsTheTopmostOfATypeAndIdAndSaysWhatThereIs) {
  const ScreenObjects objects = Objects();
  ASSERT_NE(objects.Find(9001, "under"), nullptr);
  EXPECT_EQ(objects.Find(9001, "under")->message, "second");
  EXPECT_EQ(objects.Find(9002, "under"), nullptr);
  EXPECT_EQ(ScreenObjects().Summary(2), "nothing");
  // Each type and id once, the unit separator and other control characters
  // as the scenario's JSON writes them.
  ScreenObjects more = objects;
  // The literal is split because a hex escape takes in the hex digits that follow it: in one
  // piece, A1 would become part of the escape.
  more.Add({7001, "KROC\x1f" "A1", RECT{0, 0, 1, 1}, false, ""});
  more.Add({7001, "KROC\x1f" "A1", RECT{5, 5, 6, 6}, false, ""});
  more.Add({9002, "under", RECT{0, 0, 1, 1}, false, ""});
  more.Add({7003, "q\"\\\n", RECT{0, 0, 1, 1}, false, ""});
  // Seven entries hold five different pairs of type and id, listed in order of first registration.
  // A limit of 5 fits them without a tail; a limit of 4 adds the number of pairs, not of entries.
  const struct {
    std::size_t most;
    const char* summary;
  } cases[] = {
      {5, "9001 \"under\", 9001 \"over\", 7001 \"KROC\\u001fA1\", 9002 \"under\", 7003 \"q\\\"\\\\\\n\""},
      {4, "9001 \"under\", 9001 \"over\", 7001 \"KROC\\u001fA1\", 9002 \"under\", ... (5 in all)"},
  };
  for (const auto& c : cases) EXPECT_EQ(more.Summary(c.most), c.summary) << c.most;
  EXPECT_EQ(objects.Describe()[1],
            (nlohmann::json{{"type", 9001}, {"id", "over"}, {"area", {40, 40, 60, 60}}, {"movable", true}, {"message", ""}}));
}

}  // namespace
