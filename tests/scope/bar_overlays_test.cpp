// What the stop-bar drawing lays beside the bars: lit REL rows along their
// anchors (moved with their bar's alignment), and the lead-on lines of the
// bars whose mini window is open, by level, lit or dark.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bar_fixture.h"
#include "config/palette.h"
#include "config/settings.h"
#include "scope/lead_on_windows.h"

namespace {

using gdirecord::Call;
using gdirecord::Shape;

class BarOverlays : public BarDrawingTest {
 protected:
  BarOverlays() { hideBars = true; }  // the overlays only
  ~BarOverlays() override {
    std::lock_guard<std::mutex> lock(stateMutex);
    relAnchors.clear();
    leadOnLines.clear();
    leadOnMiniWindows.clear();
  }

  RelAnchor Anchor(const std::string& id, std::vector<POINT> pixels, bool lit) {
    RelAnchor anchor;
    anchor.airport = "EDDF";
    anchor.id = id;
    for (const POINT& p : pixels) anchor.pts.push_back(host_.At(p.x, p.y));
    anchor.lit = lit;
    return anchor;
  }

  LeadOnLine Line(const std::string& bar, const std::string& id, int y, int lights = 10) {
    LeadOnLine line;
    line.airport = "EDDF";
    line.bar = bar;
    line.id = id;
    for (int i = 0; i < lights; ++i) line.lights.push_back(host_.At(100 + 10 * i, y));
    return line;
  }

  static void SetOverlays(std::vector<RelAnchor> anchors, std::vector<LeadOnLine> lines,
                          std::vector<std::string> openWindows) {
    std::lock_guard<std::mutex> lock(stateMutex);
    relAnchors = std::move(anchors);
    leadOnLines = std::move(lines);
    leadOnMiniWindows.clear();
    for (const std::string& bar : openWindows) leadOnMiniWindows[MakeCompositeKey("EDDF", bar)] = LeadOnMiniWindow{};
    ++changeCounter;
  }
};

TEST_F(BarOverlays, LitRelRowsAreDrawnAlongTheirAnchorsAndUnlitOnesAreNot) {
  StopBar aligned = PixelBar("R1", {{0, 0}, {10, 0}});
  aligned.displayPoints = {host_.At(0, 20), host_.At(10, 20)};  // moved 20 px down
  SetBars({aligned});
  SetOverlays({Anchor("R1", {{50, 50}, {80, 50}, {80, 70}}, true), Anchor("R2", {{50, 100}, {90, 100}}, false),
               Anchor("R3", {{50, 150}}, true)},
              {}, {});
  const std::vector<Call> lines = CallsOf(Draw(), Shape::kLine);
  ASSERT_EQ(lines.size(), 2u) << "the lit row of two or more points only";
  EXPECT_TRUE(SamePoint(lines[0].points[0], POINT{50, 70})) << "with its bar's alignment";
  EXPECT_TRUE(SamePoint(lines[0].points[1], POINT{80, 70}));
  EXPECT_TRUE(SamePoint(lines[1].points[1], POINT{80, 90}));
  EXPECT_EQ(lines[0].pen.style, PS_SOLID);
  EXPECT_EQ(lines[0].pen.width, 2);
  EXPECT_EQ(lines[0].pen.colour, RGB(232, 60, 60));
  EXPECT_EQ(Pixel(65, 70), RGB(232, 60, 60));
  EXPECT_EQ(Pixel(65, 100), RGB(0, 0, 0));

  relShow = false;
  EXPECT_TRUE(Draw().empty());
}

std::vector<Call> Strokes(const std::vector<Call>& calls) { return CallsOf(calls, Shape::kLine); }

TEST_F(BarOverlays, LeadOnLinesOfAnOpenMiniWindowShowTheirLevelsInTheirColours) {
  std::vector<LeadOnLine> lines;
  for (int i = 0; i < 9; ++i) lines.push_back(Line("B1", "B1-" + std::to_string(i), 20 + 20 * i, 3));
  lines.push_back(Line("B9", "B9-A", 250, 3));  // another bar's, no window open
  SetOverlays({}, lines, {"B1"});
  const std::vector<Call> calls = Draw();
  const std::vector<Call> strokes = Strokes(calls);
  const std::vector<Call> numbers = CallsOf(calls, Shape::kText);
  ASSERT_EQ(strokes.size(), 18u) << "nine lines of B1, two segments each; none of B9";
  ASSERT_EQ(numbers.size(), 9u);
  // Dark: 1 px in the level's colour at 55 %, the number at 75 %.
  EXPECT_EQ(strokes[0].pen.width, 1);
  EXPECT_EQ(strokes[0].pen.colour, DimColour(RGB(64, 200, 224), 55));
  EXPECT_EQ(strokes[2].pen.colour, DimColour(RGB(236, 166, 60), 55)) << "level 2";
  EXPECT_EQ(strokes[16].pen.colour, DimColour(RGB(64, 200, 224), 55)) << "level 9 takes the first colour";
  EXPECT_EQ(numbers[0].text, "1");
  EXPECT_EQ(numbers[8].text, "9");
  EXPECT_EQ(numbers[0].textColour, DimColour(RGB(64, 200, 224), 75));
  EXPECT_TRUE(SamePoint(numbers[0].points[0], POINT{120 + 5, 20 - 15})) << "beside the last light";
  EXPECT_EQ(numbers[0].fontHeight, 13);
  EXPECT_FALSE(numbers[0].fontBold);

  // A line of another bar in between starts the count again.
  SetOverlays({}, {lines[0], lines[9], lines[1]}, {"B1"});
  const std::vector<Call> restarted = CallsOf(Draw(), Shape::kText);
  ASSERT_EQ(restarted.size(), 2u);
  EXPECT_EQ(restarted[1].text, "1");

  leadShow = 2;  // shown in the mini windows instead
  EXPECT_TRUE(Draw().empty());
  leadShow = 1;
  SetOverlays({}, lines, {});
  EXPECT_TRUE(Draw().empty()) << "no mini window open";
}

TEST_F(BarOverlays, ALitLineIsThinAndDimWhereItIsPassedAndBrightFromThere) {
  LeadOnLine line = Line("B1", "B1-A", 100);
  line.evalOn = true;
  line.evalCode = 3;  // three lights passed
  SetOverlays({}, {line}, {"B1"});
  const std::vector<Call> calls = Draw();
  const std::vector<Call> strokes = Strokes(calls);
  ASSERT_EQ(strokes.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    const bool passed = i < 3;  // the segments up to light 3
    EXPECT_EQ(strokes[i].pen.width, passed ? 1 : 3) << i;
    EXPECT_EQ(strokes[i].pen.colour, passed ? DimColour(RGB(64, 200, 224), 45) : RGB(64, 200, 224)) << i;
  }
  EXPECT_EQ(CallsOf(calls, Shape::kText)[0].textColour, RGB(64, 200, 224));
  EXPECT_EQ(Pixel(150, 100), RGB(64, 200, 224));
}

// Light 5 stands 10 px (about 11 m) behind a lit bar facing east that the
// line runs into from the east (light 4 stands on it): bright up to light 4,
// then thin and dim.
TEST_F(BarOverlays, ALitLineDimsWhereItRunsBehindAnotherRedBar) {
  StopBar red = PixelBar("B2", {{150, 95}, {150, 105}});
  red.face = 90;
  red.on = true;
  LeadOnLine line = Line("B1", "B1-A", 100);
  std::reverse(line.lights.begin(), line.lights.end());  // from x 190 west to 100
  line.evalOn = true;
  SetBars({PixelBar("B1", {{195, 95}, {195, 105}}), red});
  SetOverlays({}, {line}, {"B1"});
  const std::vector<Call> strokes = Strokes(Draw());
  ASSERT_EQ(strokes.size(), 9u);
  for (int i = 0; i < 9; ++i) {
    const bool behind = i + 1 >= 5;  // the segment that ends at light 5 on
    EXPECT_EQ(strokes[i].pen.width, behind ? 1 : 3) << i;
  }
}

// The same bar stands across the line's first segment: light 0 is already
// behind it, so nothing of the line is bright.
TEST_F(BarOverlays, ALitLineBehindARedBarFromItsFirstLightIsAllDim) {
  StopBar red = PixelBar("B2", {{195, 95}, {195, 105}});
  red.face = 90;
  red.on = true;
  LeadOnLine line = Line("B1", "B1-A", 100);
  std::reverse(line.lights.begin(), line.lights.end());  // from x 190 west to 100
  line.evalOn = true;
  SetBars({PixelBar("B1", {{250, 95}, {250, 105}}), red});
  SetOverlays({}, {line}, {"B1"});
  const std::vector<Call> strokes = Strokes(Draw());
  ASSERT_EQ(strokes.size(), 9u);
  for (const Call& stroke : strokes) {
    EXPECT_EQ(stroke.pen.width, 1);
    EXPECT_EQ(stroke.pen.colour, DimColour(RGB(64, 200, 224), 45));
  }
}

}  // namespace
