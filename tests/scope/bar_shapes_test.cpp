// The shape of one bar in each style, checked on the recorded calls: a
// horizontal 100 px bar from (100, 150) to (200, 150) facing up.
#include <gtest/gtest.h>

#include <vector>

#include "bar_fixture.h"
#include "config/palette.h"
#include "scope/bar_rules.h"
#include "scope/bar_shapes.h"

namespace {

using gdirecord::Call;
using gdirecord::Shape;

using BarShapes = BarDrawingTest;

BarLook Look(bool mine) { return HorizontalBarLook(mine); }

TEST_F(BarShapes, TheLineIsOneRoundStrokeFiveWideOnThisControllersRunway) {
  const struct {
    bool mine;
    bool apron;
    int width;
  } cases[] = {{true, false, 5}, {false, false, 3}, {true, true, 2}};
  for (const auto& c : cases) {
    BarLook look = Look(c.mine);
    look.apron = c.apron;
    const std::vector<Call> calls = Shape(look, kStyleLine);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].shape, Shape::kPolyline);
    EXPECT_EQ(calls[0].pen.style, kRoundStroke);
    EXPECT_EQ(calls[0].pen.width, c.width) << c.mine << c.apron;
    EXPECT_EQ(calls[0].pen.colour, RGB(235, 40, 40));
    ASSERT_EQ(calls[0].points.size(), 2u);
    EXPECT_TRUE(SamePoint(calls[0].points[1], POINT{200, 150}));
  }
  EXPECT_EQ(Pixel(150, 150), RGB(235, 40, 40));
  EXPECT_EQ(Pixel(150, 147), RGB(0, 0, 0)) << "three wide at most";
}

// r = 4 for a bar of another runway: a step of 11 px, ten lights at 0.5,
// 11.5, ..., 99.5 px along the bar.
TEST_F(BarShapes, CircleLightsStandElevenPixelsApartWithEqualMargins) {
  const std::vector<Call> calls = Shape(Look(false), kStyleCircle);
  const std::vector<Call> outlines = CallsOf(calls, Shape::kEllipse);
  const std::vector<Call> halves = CallsOf(calls, Shape::kPolygon);
  ASSERT_EQ(outlines.size(), 10u);
  ASSERT_EQ(halves.size(), 20u);
  for (int k = 0; k < 10; ++k) {
    const int x = 101 + 11 * k;  // 100.5 + 11 k rounds up
    EXPECT_TRUE(SamePoint(outlines[k].points[0], POINT{x - 4, 146})) << k;
    EXPECT_TRUE(SamePoint(outlines[k].points[1], POINT{x + 4, 154})) << k;
    EXPECT_EQ(outlines[k].pen.colour, RGB(28, 30, 34));
    EXPECT_FALSE(outlines[k].brush.draws);

    const Call& back = halves[2 * k];
    const Call& face = halves[2 * k + 1];
    EXPECT_FALSE(back.pen.draws);
    EXPECT_EQ(back.brush.colour, RGB(120, 124, 130)) << "the back of another's bar";
    EXPECT_EQ(face.brush.colour, RGB(235, 40, 40));
    ASSERT_EQ(face.points.size(), 13u);
    // From the right round the face side (up) to the left; the back below.
    EXPECT_TRUE(SamePoint(face.points[0], POINT{x + 4, 150}));
    EXPECT_TRUE(SamePoint(face.points[6], POINT{x, 146}));
    EXPECT_TRUE(SamePoint(face.points[12], POINT{x - 4, 150}));
    EXPECT_TRUE(SamePoint(back.points[6], POINT{x, 154}));
  }
  // This controller's bar: r = 6, a step of 15 px, seven lights, a light back.
  const std::vector<Call> mine = Shape(Look(true), kStyleCircle);
  ASSERT_EQ(CallsOf(mine, Shape::kEllipse).size(), 7u);
  EXPECT_EQ(CallsOf(mine, Shape::kPolygon)[0].brush.colour, RGB(235, 235, 238));
  EXPECT_TRUE(SamePoint(CallsOf(mine, Shape::kEllipse)[0].points[0], POINT{100 + 5 - 6, 144}));  // 5 px margin
}

TEST_F(BarShapes, ABidirectionalCircleIsOneColourAndOtherStylesDrawCircles) {
  BarLook look = Look(false);
  look.bidi = true;
  for (int style : {int{kStyleCircle}, 9, -1}) {
    const std::vector<Call> halves = CallsOf(Shape(look, style), Shape::kPolygon);
    ASSERT_EQ(halves.size(), 20u) << style;
    EXPECT_EQ(halves[0].brush.colour, RGB(235, 40, 40)) << style;
  }
}

TEST_F(BarShapes, TrianglesPointToTheFaceAndBothWaysWhenBidirectional) {
  const std::vector<Call> calls = CallsOf(Shape(Look(false), kStyleTriangle), Shape::kPolygon);
  ASSERT_EQ(calls.size(), 10u);
  // r = 4, h = 6.8: a base across the bar and the tip 7 px toward the face.
  const std::vector<POINT> first = calls[0].points;
  ASSERT_EQ(first.size(), 3u);
  EXPECT_TRUE(SamePoint(first[0], POINT{97, 150}));
  EXPECT_TRUE(SamePoint(first[1], POINT{105, 150}));
  EXPECT_TRUE(SamePoint(first[2], POINT{101, 143}));
  EXPECT_EQ(calls[0].pen.colour, RGB(28, 30, 34));
  EXPECT_EQ(calls[0].brush.colour, RGB(235, 40, 40));

  BarLook both = Look(false);
  both.bidi = true;
  const std::vector<Call> bidi = CallsOf(Shape(both, kStyleTriangle), Shape::kPolygon);
  ASSERT_EQ(bidi.size(), 20u);
  EXPECT_TRUE(SamePoint(bidi[1].points[2], POINT{101, 157}));
}

TEST_F(BarShapes, LightRowsAreCappedBeforeTheCountBecomesAnInteger) {
  // A bar reaching far off the screen at an extreme zoom.
  const std::vector<POINT> huge{{0, 0}, {2'000'000'000, 0}, {2'000'000'000, 2'000'000'000}};
  EXPECT_EQ(LightPositions(huge, 11.0).size(), 20001u);
  // Shorter than a step: one light in the middle.
  const std::vector<POINT> light = LightPositions({{10, 10}, {16, 10}}, 11.0);
  ASSERT_EQ(light.size(), 1u);
  EXPECT_TRUE(SamePoint(light[0], POINT{13, 10}));
}

}  // namespace
