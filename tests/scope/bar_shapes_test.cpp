// The shape of one bar in each style, checked on the recorded calls: a
// horizontal 100 px bar from (100, 150) to (200, 150) facing up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

    // Lights this far apart are drawn a layer at a time: the backs, then
    // the faces.
    const Call& back = halves[k];
    const Call& face = halves[10 + k];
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

// Circle lights drawn a layer at a time (every back half, every face half,
// every outline) paint what drawing them one light after the other paints:
// bars at every angle, of this controller, of another, on the apron, both
// ways; one bent so sharply that two lights meet is drawn light by light.
TEST_F(BarShapes, CircleLightsDrawnLayerByLayerShowAsDrawnLightByLight) {
  const RECT all{0, 0, 400, 300};
  const HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  // The calls replayed in the order given, with pens and brushes as recorded.
  const auto replay = [&](const std::vector<const Call*>& calls) {
    FillRect(dc_, &all, black);
    for (const Call* call : calls) {
      const HGDIOBJ pen = call->pen.draws ? CreatePen(call->pen.style, call->pen.width, call->pen.colour)
                                          : GetStockObject(NULL_PEN);
      const HGDIOBJ brush = call->brush.draws ? CreateSolidBrush(call->brush.colour) : GetStockObject(NULL_BRUSH);
      const HGDIOBJ oldPen = SelectObject(dc_, pen);
      const HGDIOBJ oldBrush = SelectObject(dc_, brush);
      const std::vector<POINT>& p = call->points;
      if (call->shape == Shape::kPolygon) Polygon(dc_, p.data(), static_cast<int>(p.size()));
      if (call->shape == Shape::kEllipse) Ellipse(dc_, p[0].x, p[0].y, p[1].x, p[1].y);
      SelectObject(dc_, oldPen);
      SelectObject(dc_, oldBrush);
      DeleteObject(pen);
      DeleteObject(brush);
    }
    // Every bar lies within 75 px of (200, 150).
    std::vector<COLORREF> pixels;
    for (int y = 75; y < 225; ++y)
      for (int x = 125; x < 275; ++x) pixels.push_back(Pixel(x, y));
    return pixels;
  };
  const struct {
    bool mine;
    bool apron;
    bool bidi;
  } kinds[] = {{true, false, false}, {false, false, false}, {true, true, false}, {false, false, true}};
  int layered = 0;
  for (const auto& kind : kinds) {
    for (int degrees = 0; degrees < 360; degrees += 7) {
      const double a = degrees * 3.141592653589793 / 180.0;
      BarLook look = Look(kind.mine);
      look.apron = kind.apron;
      look.bidi = kind.bidi;
      look.along = PixelVector{std::cos(a), std::sin(a)};
      look.face = PixelVector{look.along.y, -look.along.x};
      look.pixels = {{RoundPixel(200 - 60 * look.along.x), RoundPixel(150 - 60 * look.along.y)},
                     {RoundPixel(200 + 60 * look.along.x), RoundPixel(150 + 60 * look.along.y)}};
      const std::vector<Call> calls = Shape(look, kStyleCircle);
      const std::vector<Call> outlines = CallsOf(calls, Shape::kEllipse);
      const std::size_t n = outlines.size();
      ASSERT_GE(n, 5u);
      ASSERT_EQ(calls.size(), 3 * n);
      // Apart along a straight bar, always drawn in layers.
      if (calls[2].shape != Shape::kPolygon) continue;
      ++layered;
      std::vector<const Call*> asDrawn, lightByLight;
      for (const Call& call : calls) asDrawn.push_back(&call);
      for (std::size_t k = 0; k < n; ++k)
        lightByLight.insert(lightByLight.end(), {&calls[k], &calls[n + k], &calls[2 * n + k]});
      const std::vector<COLORREF> layers = replay(asDrawn);
      const std::vector<COLORREF> lights = replay(lightByLight);
      const auto differs = std::mismatch(layers.begin(), layers.end(), lights.begin()).first - layers.begin();
      EXPECT_EQ(differs, 150 * 150) << "pixel (" << 125 + differs % 150 << ", " << 75 + differs / 150 << ") at " << degrees
                                 << " degrees, mine " << kind.mine << ", apron " << kind.apron;
    }
  }
  EXPECT_EQ(layered, 4 * 52);

  // A hairpin: the lights round its turn come within a light of each other.
  BarLook bent = Look(true);
  bent.pixels = {{100, 150}, {200, 150}, {100, 156}};
  const std::vector<Call> calls = Shape(bent, kStyleCircle);
  ASSERT_GE(calls.size(), 6u);
  for (std::size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(calls[i].shape, i % 3 == 2 ? Shape::kEllipse : Shape::kPolygon) << i;
  DeleteObject(black);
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
