// The stop-bar drawing of one screen: which bars are drawn and registered
// for clicks, the zoom gate, out-of-service, apron and IHP looks, the "*" of
// a bar switched by hand, and bars whose geometry cannot be drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bar_fixture.h"
#include "config/palette.h"
#include "config/settings.h"
#include "scope/bar_rules.h"
#include "scope/ftg_overlay.h"

namespace {

using gdirecord::Call;
using gdirecord::Shape;

class StopBars : public BarDrawingTest {
 protected:
  StopBars() {
    barStyle = kStyleLine;
    ClaimRunway("25C");
  }
  ~StopBars() override { ftgPreviewShown = false; }

  // B1: 100 px along y = 100 on this controller's runway, lit.
  StopBar B1() {
    StopBar bar = PixelBar("B1", {{100, 100}, {150, 100}, {200, 100}});
    bar.on = true;
    return bar;
  }

  std::vector<Call> Strokes(const std::vector<Call>& calls) { return CallsOf(calls, Shape::kPolyline); }
};

TEST_F(StopBars, BarsOfThisControllersRunwaysAreRegisteredWithTheirBoxGrownBySix) {
  StopBar other = PixelBar("B2", {{100, 200}, {200, 220}}, {"18"});
  StopBar nobody = PixelBar("B3", {{50, 250}, {90, 250}}, {"07L"});
  SetBars({B1(), other, nobody});
  ClaimRunway("18", "EDDF_GND");
  const std::vector<Call> calls = Draw();

  EXPECT_EQ(Strokes(calls).size(), 3u) << "every bar is drawn";
  const std::vector<ScreenFakeHost::Object> bars = BarObjects();
  ASSERT_EQ(bars.size(), 1u) << "only this controller's";
  EXPECT_EQ(bars[0].id, "EDDF\x1F" "B1");
  EXPECT_EQ(bars[0].area.left, 94);
  EXPECT_EQ(bars[0].area.top, 94);
  EXPECT_EQ(bars[0].area.right, 206);
  EXPECT_EQ(bars[0].area.bottom, 106);
  EXPECT_FALSE(bars[0].movable);
  EXPECT_EQ(bars[0].message, "");

  // Colours of the line style: lit, another's dark bar, nobody's dark bar.
  EXPECT_EQ(Pixel(150, 100), RGB(235, 40, 40));
  EXPECT_EQ(Strokes(calls)[1].pen.colour, RGB(120, 126, 134));
  EXPECT_EQ(Strokes(calls)[1].pen.width, 3);
  EXPECT_EQ(Strokes(calls)[2].pen.colour, RGB(70, 76, 84));

  // The same picture in a fast repaint, with nothing registered.
  screen_->overlayOnly = true;
  const std::vector<Call> overlay = Draw();
  screen_->overlayOnly = false;
  EXPECT_TRUE(BarObjects().empty());
  ASSERT_EQ(Strokes(overlay).size(), 3u);
  EXPECT_EQ(Strokes(overlay)[0].pen.colour, Strokes(calls)[0].pen.colour);
}

// pixels per degree for a 400 px radar area `nm` nautical miles wide along
// its middle row (the equator), as the great circle measures it.
double ScaleForWidth(double nm) {
  constexpr double kEarthRadiusNm = 3440.065;
  constexpr double kPi = 3.14159265358979323846;
  return 400.0 / (nm / kEarthRadiusNm * 180.0 / kPi);
}

TEST_F(StopBars, TheZoomGateDrawsNothingWiderThanMinZoomAndLogsTheWidthOnce) {
  ProductLogScope log;
  SetBars({B1()});
  host_.scale = ScaleForWidth(31.0);
  EXPECT_TRUE(Draw(30).empty());
  EXPECT_TRUE(BarObjects().empty());
  Draw(30);
  EXPECT_EQ(log.Lines("screen width"), (std::vector<std::string>{"screen width 31.00 NM (minZoom 30)"}));

  host_.scale = ScaleForWidth(29.9999);
  EXPECT_FALSE(Draw(30).empty());
  EXPECT_EQ(BarObjects().size(), 1u) << "30.00 NM is not wider than 30";
  host_.scale = ScaleForWidth(500);
  EXPECT_FALSE(Draw(0).empty()) << "no limit";
  EXPECT_EQ(log.Lines("screen width").size(), 1u) << "once per screen";
}

TEST_F(StopBars, AnOutOfServiceBarIsDashedAndRegisteredWithoutShapeOrMarker) {
  StopBar bar = B1();
  bar.inop = true;
  bar.type = "bar+ihp";
  bar.ihpLit = true;
  SetBars({bar});
  Locked([] { return manualOnBars.insert(MakeCompositeKey("EDDF", "B1")).second; });
  barStyle = kStyleCircle;
  const std::vector<Call> calls = Draw();
  ASSERT_EQ(calls.size(), 1u) << "no lights, dots or marker";
  EXPECT_EQ(calls[0].shape, Shape::kPolyline);
  EXPECT_EQ(calls[0].pen.style, PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT);
  EXPECT_EQ(calls[0].pen.width, 3);
  EXPECT_EQ(calls[0].pen.colour, RGB(255, 150, 30));
  EXPECT_EQ(BarObjects().size(), 1u);
  // Dashes of three widths with gaps of one: 9 px on, 3 px off.
  EXPECT_EQ(Pixel(104, 100), RGB(255, 150, 30));
  EXPECT_EQ(Pixel(110, 100), RGB(0, 0, 0));
}

TEST_F(StopBars, ApronBarsAreDimmedByTheApronSetting) {
  StopBar lit = PixelBar("P1", {{100, 100}, {200, 100}}, {"APRON"});
  lit.on = true;
  StopBar dark = PixelBar("P2", {{100, 200}, {200, 200}}, {"APRON"});
  SetBars({lit, dark});
  ClaimRunway("APRON");
  apronDim = true;
  std::vector<Call> strokes = Strokes(Draw());
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].pen.colour, RGB(199, 34, 34));   // 85 % of RGB(235, 40, 40)
  EXPECT_EQ(strokes[0].pen.width, 2);
  EXPECT_EQ(strokes[1].pen.colour, RGB(54, 56, 60));    // 45 % of RGB(120, 126, 134)
  EXPECT_EQ(Pixel(150, 200), RGB(54, 56, 60));
  apronDim = false;
  strokes = Strokes(Draw());
  EXPECT_EQ(strokes[0].pen.colour, RGB(235, 40, 40));
  EXPECT_EQ(strokes[0].pen.width, 5);
}

TEST_F(StopBars, IhpDotsShowTheIhpStateBesideTheBar) {
  StopBar bar = B1();
  bar.on = false;
  bar.type = "bar+ihp";
  bar.ihpLit = true;
  SetBars({bar});
  std::vector<Call> dots = CallsOf(Draw(), Shape::kEllipse);
  ASSERT_EQ(dots.size(), 3u);
  for (const Call& dot : dots) {
    EXPECT_EQ(dot.brush.colour, RGB(255, 184, 28));
    EXPECT_EQ(dot.pen.colour, RGB(255, 184, 28));
    EXPECT_EQ(dot.pen.width, 1);
    // d = 4 at size step 3; the centres 2 + 2 + 2 px above the 5 px line.
    EXPECT_EQ(dot.points[1].x - dot.points[0].x, 4);
    EXPECT_EQ(dot.points[0].y, 100 - 6 - 2);
  }
  // 1.5 m apart around the middle: about 1.35 px at 1.1 m per pixel, so the
  // dots are spread d + 2 apart.
  EXPECT_EQ(dots[1].points[0].x - dots[0].points[0].x, 6);
  EXPECT_EQ(Pixel(dots[1].points[0].x + 2, 94), RGB(255, 184, 28));

  bar.ihpLit = false;
  SetBars({bar});
  dots = CallsOf(Draw(), Shape::kEllipse);
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_EQ(dots[0].brush.colour, RGB(84, 72, 40));
  EXPECT_EQ(dots[0].pen.colour, RGB(140, 118, 60));
  // With an ihpOff colour the rim is five thirds of it.
  SetPaletteCommonColour(kKindIhpOff, RGB(90, 60, 30));
  dots = CallsOf(Draw(), Shape::kEllipse);
  EXPECT_EQ(dots[0].brush.colour, RGB(90, 60, 30));
  EXPECT_EQ(dots[0].pen.colour, RGB(150, 100, 50));

  // In colour mode there are no dots; a bidirectional bar has six.
  ihpDisplay = 1;
  EXPECT_TRUE(CallsOf(Draw(), Shape::kEllipse).empty());
  ihpDisplay = 0;
  bar.bidi = true;
  SetBars({bar});
  EXPECT_EQ(CallsOf(Draw(), Shape::kEllipse).size(), 6u);
}

TEST_F(StopBars, AnIhpBarInColourModeIsScaledByTheIhpSizeAndTheNextBarIsNot) {
  StopBar ihp = PixelBar("I1", {{100, 100}, {200, 100}});
  ihp.type = "ihp";
  ihp.ihpLit = true;
  ihp.ihpControllable = true;
  SetBars({ihp, B1()});
  ihpDisplay = 1;
  ihpSize = 5;
  const std::vector<Call> strokes = Strokes(Draw());
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].pen.colour, RGB(255, 184, 28)) << "the IHP colours the bar";
  EXPECT_EQ(strokes[0].pen.width, 9);  // 5 * 1.75
  EXPECT_EQ(strokes[1].pen.width, 5);
  EXPECT_EQ(barScaleBase, 1.0);
}

TEST_F(StopBars, ABarSwitchedByHandShowsItsMarkerEvenWhileAPreviewHoldsTheClicks) {
  SetBars({B1()});
  Locked([] { return manualOnBars.insert(MakeCompositeKey("EDDF", "B1")).second; });
  ftgPreviewShown = true;
  const std::vector<Call> texts = CallsOf(Draw(), Shape::kText);
  EXPECT_TRUE(BarObjects().empty());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "*");
  EXPECT_TRUE(SamePoint(texts[0].points[0], POINT{150, 105}));
  EXPECT_EQ(texts[0].textColour, RGB(255, 224, 120));
  EXPECT_EQ(texts[0].textAlign, TA_CENTER | TA_BASELINE);
  EXPECT_EQ(texts[0].bkMode, TRANSPARENT);
  EXPECT_EQ(texts[0].fontHeight, 16);
  EXPECT_TRUE(texts[0].fontBold);
  EXPECT_EQ(GetTextAlign(dc_), TA_LEFT | TA_TOP) << "alignment restored";
}

TEST_F(StopBars, PlainNoEntryBarsAreNotRegisteredAndHiddenBarsNotDrawn) {
  StopBar noEntry = PixelBar("N1", {{100, 200}, {200, 200}});
  noEntry.noentry = true;
  StopBar ihpNoEntry = PixelBar("N2", {{100, 250}, {200, 250}});
  ihpNoEntry.noentry = true;
  ihpNoEntry.type = "bar+ihp";
  SetBars({noEntry, ihpNoEntry});
  std::vector<Call> strokes = Strokes(Draw());
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].pen.colour, RGB(178, 24, 24));
  ASSERT_EQ(BarObjects().size(), 1u);
  EXPECT_EQ(BarObjects()[0].id, "EDDF\x1F" "N2");

  hideBars = true;
  EXPECT_TRUE(Draw().empty());
  EXPECT_TRUE(BarObjects().empty());
}

TEST_F(StopBars, BarsWithoutTwoFinitePointsAreSkipped) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  StopBar one = B1();
  one.id = "ONE";
  one.nodes.resize(1);
  StopBar broken = B1();
  broken.id = "NAN";
  broken.nodes[1].lon = kNaN;
  StopBar infinite = B1();
  infinite.id = "INF";
  infinite.displayPoints = {{0, 0}, {std::numeric_limits<double>::infinity(), 0}};
  SetBars({one, broken, infinite, B1()});
  const std::vector<Call> calls = Draw();
  EXPECT_EQ(calls.size(), 1u);
  ASSERT_EQ(BarObjects().size(), 1u);
  EXPECT_EQ(BarObjects()[0].id, "EDDF\x1F" "B1");
}

}  // namespace
