// The bracket styles (scandinavian, belgian) and the glowing styles
// (hungarian, saab) on the recorded calls and the pixels: a 100 px bar from
// (100, 150) to (200, 150) facing up, drawn on black.
#include <gtest/gtest.h>

#include <vector>

#include "bar_fixture.h"
#include "config/palette.h"
#include "config/settings_apply.h"
#include "config/settings_reader.h"
#include "platform/gdi/host_windows.h"
#include "scope/bar_rules.h"

namespace {

using gdirecord::Call;
using gdirecord::Shape;

using BarStyles = BarDrawingTest;

std::vector<POINT> Points(std::initializer_list<POINT> points) { return points; }

void ExpectPoints(const std::vector<POINT>& got, const std::vector<POINT>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(SamePoint(got[i], want[i])) << i << ": (" << got[i].x << ", " << got[i].y << ")";
}

// The middle 70 % (115..185), hooks of 2 px and arms of 6 px (another
// controller's bar) leaving at 65 degrees toward the face, rounded.
const std::vector<POINT> kFaceBracket = Points({{112, 145},
                                                {114, 148}, {114, 149}, {115, 149}, {115, 149}, {115, 150},
                                                {116, 150}, {116, 150}, {117, 150}, {117, 150},
                                                {183, 150}, {183, 150}, {184, 150}, {184, 150}, {185, 150},
                                                {185, 149}, {185, 149}, {186, 149}, {186, 148},
                                                {188, 145}});

TEST_F(BarStyles, AScandinavianBracketIsALightRimUnderTheLightForALitBar) {
  const std::vector<Call> strokes = CallsOf(Shape(HorizontalBarLook(false), kStyleScandinavian), Shape::kPolyline);
  ASSERT_EQ(strokes.size(), 2u);
  ExpectPoints(strokes[0].points, kFaceBracket);
  EXPECT_EQ(strokes[0].pen.style, kRoundStroke);
  EXPECT_EQ(strokes[0].pen.width, 5);
  EXPECT_EQ(strokes[0].pen.colour, RGB(242, 242, 240));
  EXPECT_EQ(strokes[1].pen.width, 3);
  EXPECT_EQ(strokes[1].pen.colour, RGB(233, 68, 62));
  EXPECT_EQ(Pixel(150, 150), RGB(233, 68, 62));
  EXPECT_EQ(Pixel(105, 150), RGB(0, 0, 0)) << "the outer 15 % stay dark";

  // Dark: a held bar gets the dark rim, nobody's bar a single wide stroke.
  BarLook dark = HorizontalBarLook(true);
  dark.lit = dark.glowGate = false;
  dark.state = kKindOff;
  std::vector<Call> darkStrokes = CallsOf(Shape(dark, kStyleScandinavian), Shape::kPolyline);
  ASSERT_EQ(darkStrokes.size(), 2u);
  EXPECT_EQ(darkStrokes[0].pen.colour, RGB(26, 28, 31));
  EXPECT_EQ(darkStrokes[0].pen.width, 8);
  EXPECT_EQ(darkStrokes[1].pen.colour, RGB(62, 66, 72));
  dark.heldShown = false;
  dark.state = kKindUnclaimed;
  darkStrokes = CallsOf(Shape(dark, kStyleScandinavian), Shape::kPolyline);
  ASSERT_EQ(darkStrokes.size(), 1u);
  EXPECT_EQ(darkStrokes[0].pen.colour, RGB(122, 127, 134));
  EXPECT_EQ(darkStrokes[0].pen.width, 8);
}

TEST_F(BarStyles, ABelgianBracketIsBlackUnderTheLightAndBidirectionalOnBothSides) {
  BarLook look = HorizontalBarLook(false);
  look.bidi = true;
  const std::vector<Call> strokes = CallsOf(Shape(look, kStyleBelgian), Shape::kPolyline);
  ASSERT_EQ(strokes.size(), 4u);
  ExpectPoints(strokes[0].points, kFaceBracket);
  EXPECT_EQ(strokes[0].pen.colour, RGB(0, 0, 0));
  EXPECT_EQ(strokes[0].pen.width, 7);
  EXPECT_EQ(strokes[1].pen.colour, RGB(224, 31, 31));
  EXPECT_EQ(strokes[1].pen.width, 4);
  // The back side mirrors the face side across the bar.
  std::vector<POINT> back = kFaceBracket;
  for (POINT& p : back) p.y = 300 - p.y;
  ExpectPoints(strokes[2].points, back);
}

TEST_F(BarStyles, ABracketTooShortForItsArmsIsALine) {
  BarLook look = HorizontalBarLook(true);
  look.pixels = {{100, 150}, {101, 150}};  // 1 px; 1.9 would do as well
  for (int style : {int{kStyleScandinavian}, int{kStyleBelgian}}) {
    const std::vector<Call> calls = Shape(look, style);
    ASSERT_EQ(calls.size(), 1u) << style;
    EXPECT_EQ(calls[0].pen.width, 5);
    EXPECT_EQ(calls[0].pen.colour, RGB(235, 40, 40)) << "the line's colours";
    EXPECT_EQ(calls[0].points.size(), 2u);
  }
}

// Glow strength 100, size 100, another controller's lit bar: reaching 24 px
// on the face side and 8 px behind, peak alpha 170 falling off with the
// square of the distance, premultiplied over black.
TEST_F(BarStyles, AHungarianGlowIsBlendedAroundALitBarAndTheLineLiesOnTop) {
  const std::vector<Call> calls = Shape(HorizontalBarLook(false), kStyleHungarian);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].shape, Shape::kMemoryContext);
  EXPECT_EQ(calls[1].shape, Shape::kAlphaBlend);
  ExpectPoints(calls[1].points, {{74, 124}, {226, 176}});  // the box grown by 24 + 2
  EXPECT_EQ(calls[2].shape, Shape::kPolyline);
  EXPECT_EQ(calls[2].pen.width, 3);
  EXPECT_EQ(calls[2].pen.colour, RGB(255, 70, 56));

  // Pixel centres 9.5 px above, 19.5 px above, 5.5 px below and 10.5 px below.
  EXPECT_EQ(Pixel(150, 140), RGB(62, 17, 13));  // a = 170 (14.5 / 24)^2 = 62.06
  EXPECT_EQ(Pixel(150, 130), RGB(5, 1, 1));      // a = 5.98
  EXPECT_EQ(Pixel(150, 155), RGB(16, 4, 3));     // a = 170 (2.5 / 8)^2 = 16.60
  EXPECT_EQ(Pixel(150, 160), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(150, 150), RGB(255, 70, 56)) << "the line over the glow";
  EXPECT_EQ(Pixel(50, 140), RGB(0, 0, 0)) << "nothing outside the box";
}

TEST_F(BarStyles, NoGlowWithoutStrengthOrForAnUnlitUnheldBar) {
  const int bitmaps = hostwin::CountLive().bitmaps;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    lightPalette.glow[kStyleHungarian].strength = 0;
    ++paletteGeneration;
  }
  std::vector<Call> calls = Shape(HorizontalBarLook(false), kStyleHungarian);
  ASSERT_EQ(calls.size(), 1u) << "no bitmap, no blend";
  EXPECT_EQ(calls[0].shape, Shape::kPolyline);
  EXPECT_EQ(hostwin::CountLive().bitmaps, bitmaps);

  // Saab at full strength: a dark bar of nobody's runway has no glow, a
  // held dark one has; the dark colours of the two styles.
  BarLook dark = HorizontalBarLook(false);
  dark.lit = dark.glowGate = false;
  dark.state = kKindUnclaimed;
  calls = Shape(dark, kStyleSaab);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].pen.colour, RGB(74, 80, 88));
  dark.heldShown = true;
  dark.mine = true;
  dark.state = kKindOff;
  calls = Shape(dark, kStyleSaab);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].pen.colour, RGB(149, 151, 147));
  EXPECT_EQ(calls[2].pen.width, 4);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    lightPalette.glow[kStyleHungarian].strength = 100;
    ++paletteGeneration;
  }
  EXPECT_EQ(CallsOf(Shape(dark, kStyleHungarian), Shape::kPolyline)[0].pen.colour, RGB(58, 228, 118));
}

// settings.json's glow of 500 % strength and size 100000: clamped when the
// file is read, and again before the drawing sizes its bitmap, so the box is
// the one of size 200 % (48 px + 2 around the bar).
TEST_F(BarStyles, AGlowOutOfRangeIsClampedAndTakesEffectAtTheNextRefresh) {
  const nlohmann::json settings = nlohmann::json::parse(
      R"({"barStyle": 4, "barColors": {"hungarian": {"glow": {"strength": 500, "size": 100000}}}})");
  SettingsReader reader(settings);
  ApplySettings(reader, false, "");
  std::vector<Call> calls = Shape(HorizontalBarLook(false), kStyleHungarian);
  ASSERT_EQ(calls.size(), 3u);
  ExpectPoints(calls[1].points, {{50, 100}, {250, 200}});

  // A palette that never went through the reader is held to the same range.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    lightPalette.glow[kStyleHungarian] = GlowSetting{1000, -7};
    ++paletteGeneration;
  }
  calls = Shape(HorizontalBarLook(false), kStyleHungarian);
  ASSERT_EQ(calls.size(), 3u);
  ExpectPoints(calls[1].points, {{86, 136}, {214, 164}});  // 50 %: 12 px + 2
}

}  // namespace
