// The THL marks a controller sees while a THL is red: the two light lines
// from thlStart to the end of the lit row, the ring around the hazard and
// the label beside the departure, clear of its tag, the row and the ring;
// nothing for a THL that is not red.
#include <mutex>

#include "bar_fixture.h"
#include "scope/scope_marks.h"
#include "state/thl_display.h"

namespace {

constexpr COLORREF kBackground = RGB(0, 0, 0);
constexpr COLORREF kThlRed = RGB(255, 40, 40);

class ThlMarks : public BarDrawingTest {
 protected:
  ThlMarks() {
    host_.scale = 5e4;  // 2.23 m per pixel
    runway_.airport = "KROC";
    runway_.designator = "22";
    runway_.thresholdLat = 0.0;
    runway_.thresholdLon = (20.0 - 200.0) / host_.scale;  // pixel (20, 150)
    runway_.ux = 1.0;
    runway_.uy = 0.0;
    runway_.bearing = 90.0;
    runway_.length = 2000.0;
  }

  // The pixel column `metres` down the runway.
  int X(double metres) const { return 20 + static_cast<int>(metres / (111319.49079327357 / host_.scale)); }

  ThlRunway Red(double hazardDistance = 0.0) const {
    ThlRunway r;
    r.runway = runway_;
    r.red = true;
    r.armed = "DEP";
    r.hazard = "HAZ";
    r.hazardDistance = hazardDistance;
    r.armedKnown = r.hazardKnown = true;
    r.armedPosition = {0.0, runway_.thresholdLon};
    r.hazardPosition = {0.0, runway_.thresholdLon + 650.0 / 111319.49079327357};
    return r;
  }

  // `refused`: the service refused the THL of 22 (refusedThlLights).
  void DrawMarks(const std::vector<ThlRunway>& records, bool refused = false) {
    RECT all{0, 0, 400, 300};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      thlDisplayRunways = records;
      MarkThlRefused("KROC", "THL-22", refused);
      ++changeCounter;
      RefreshScreenCopies(*screen_);
      RefreshScreenStyle(*screen_);
    }
    DrawThlLights(*screen_, dc_);
  }

  bool AnyPixel(int x0, int y0, int x1, int y1, COLORREF colour) const {
    for (int x = x0; x <= x1; ++x)
      for (int y = y0; y <= y1; ++y)
        if (Pixel(x, y) == colour) return true;
    return false;
  }

  AutomationRunway runway_;
};

TEST_F(ThlMarks, ARedThlShowsItsLinesItsHazardAndItsDeparture) {
  DrawMarks({Red()});
  EXPECT_EQ(Pixel(X(300), 150), kThlRed);
  EXPECT_EQ(Pixel(X(120), 150), kThlRed);
  EXPECT_EQ(Pixel(X(90), 150), kBackground) << "before thlStart";
  EXPECT_EQ(Pixel(X(600), 150), kBackground) << "beyond the row's last light";
  // The ring, 10 px around the hazard.
  EXPECT_TRUE(AnyPixel(X(650) - 1, 139, X(650) + 1, 141, RGB(255, 150, 40)));
  EXPECT_EQ(Pixel(X(650), 150), kBackground);
  // The label's box beside the departure at (20, 150), below the row since
  // the screen's edge leaves no room on its left: frame and fill.
  EXPECT_EQ(Pixel(28, 162), RGB(255, 80, 80));
  EXPECT_EQ(Pixel(29, 157), RGB(18, 20, 26));
  EXPECT_TRUE(AnyPixel(32, 158, 80, 174, RGB(255, 90, 90))) << "the text";
  EXPECT_FALSE(AnyPixel(0, 130, 60, 149, RGB(255, 80, 80))) << "nothing where the host draws the tag";
}

TEST_F(ThlMarks, TheLinesEndAtAHazardLinedUpAheadAndNothingIsDrawnWithoutALitRow) {
  DrawMarks({Red(500)});
  EXPECT_EQ(Pixel(X(465), 150), kThlRed);
  EXPECT_EQ(Pixel(X(484), 150), kBackground) << "the last light at 474 m";

  DrawMarks({Red(100)});  // at or before thlStart: nothing, not even the label
  EXPECT_EQ(Pixel(X(300), 150), kBackground);
  EXPECT_EQ(Pixel(29, 157), kBackground);
  EXPECT_FALSE(AnyPixel(X(650) - 1, 139, X(650) + 1, 141, RGB(255, 150, 40)));

  ThlRunway dark = Red();
  dark.red = false;
  DrawMarks({dark});
  EXPECT_EQ(Pixel(X(300), 150), kBackground);
  EXPECT_EQ(Pixel(29, 157), kBackground);

  // A red without known aircraft: only the lines.
  ThlRunway bare = Red();
  bare.armedKnown = bare.hazardKnown = false;
  DrawMarks({bare});
  EXPECT_EQ(Pixel(X(300), 150), kThlRed);
  EXPECT_EQ(Pixel(29, 157), kBackground);
}

// What the service refused is not drawn lit: the row thin, dashed and grey,
// the label grey and saying so; the hazard's ring stays, for the departure
// must be held all the same.
TEST_F(ThlMarks, ARedTheServiceRefusedIsDrawnAsRefusedNotLit) {
  constexpr COLORREF kGrey = RGB(170, 170, 170);
  DrawMarks({Red()}, true);
  EXPECT_FALSE(AnyPixel(X(120), 145, X(470), 155, kThlRed));
  EXPECT_TRUE(AnyPixel(X(120), 145, X(470), 155, kGrey));
  bool gap = false;  // dashed: the row has dark stretches between its lights
  for (int x = X(130); x < X(460); ++x) gap = gap || !AnyPixel(x, 145, x, 155, kGrey);
  EXPECT_TRUE(gap);
  EXPECT_TRUE(AnyPixel(X(650) - 1, 139, X(650) + 1, 141, RGB(255, 150, 40)));
  EXPECT_EQ(Pixel(28, 162), kGrey) << "the label's frame";
  EXPECT_EQ(Pixel(29, 157), RGB(18, 20, 26));
  EXPECT_FALSE(AnyPixel(32, 158, 80, 174, RGB(255, 90, 90)));
  EXPECT_TRUE(AnyPixel(32, 158, 140, 174, kGrey)) << "the text";

  // Another runway's refusal leaves this one lit.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    MarkThlRefused("KROC", "THL-04", true);
  }
  DrawMarks({Red()});
  EXPECT_EQ(Pixel(X(300), 150), kThlRed);
  EXPECT_EQ(Pixel(28, 162), RGB(255, 80, 80));
}

TEST_F(ThlMarks, ThePaletteColoursTheLinesOnly) {
  SetPaletteCommonColour(kKindThl, RGB(40, 200, 255));
  DrawMarks({Red()});
  EXPECT_EQ(Pixel(X(300), 150), RGB(40, 200, 255));
  EXPECT_TRUE(AnyPixel(X(650) - 1, 139, X(650) + 1, 141, RGB(255, 150, 40)));
  EXPECT_EQ(Pixel(28, 162), RGB(255, 80, 80));
}

// The label keeps out of the corner above and right of the departure, where
// the host draws its tag: left of it and above, unless the lit row or the
// hazard's ring runs there, or the screen ends there.
TEST(ThlLabelPlace, TheLabelTakesTheFirstCornerClearOfTheTagTheRowAndTheRing) {
  const POINT departure{200, 150};
  const SIZE size{60, 20};
  const RECT area{0, 0, 400, 300};
  const POINT leftAbove{132, 124}, leftBelow{132, 156}, rightBelow{208, 156};
  const POINT ringThere{170, 125};
  struct Case {
    const char* name;
    POINT rowStart;
    POINT rowEnd;
    const POINT* hazard;
    RECT area;
    POINT place;
  } cases[] = {
      {"the row to the right", {215, 150}, {350, 150}, nullptr, area, leftAbove},
      {"the row down to the left", {190, 160}, {100, 260}, nullptr, area, leftAbove},
      {"the row up to the left", {190, 140}, {100, 40}, nullptr, area, leftBelow},
      {"the row to the left", {185, 150}, {50, 150}, nullptr, area, leftAbove},
      {"the row up to the left, the ring below it", {190, 140}, {100, 40}, &ringThere, area, leftBelow},
      {"the row to the right, the ring left above", {215, 150}, {350, 150}, &ringThere, area, leftBelow},
      {"the screen's left edge", {215, 150}, {350, 150}, nullptr, RECT{150, 0, 400, 300}, rightBelow},
      {"no clear corner: the first inside", {190, 140}, {100, 40}, nullptr, RECT{120, 100, 200, 150}, leftAbove},
      {"none inside: left above", {215, 150}, {350, 150}, nullptr, RECT{190, 140, 210, 160}, leftAbove},
  };
  const auto same = [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; };
  for (const Case& c : cases) {
    const POINT place = PlaceThlLabel(departure, size, c.rowStart, c.rowEnd, 3, c.hazard, c.area);
    EXPECT_TRUE(same(place, c.place)) << c.name << ": (" << place.x << ", " << place.y << ")";
  }
  // The row up to the left and the ring left below: right below.
  const POINT ringBelow{160, 170};
  EXPECT_TRUE(same(PlaceThlLabel(departure, size, {190, 140}, {100, 40}, 3, &ringBelow, area), rightBelow));
}

}  // namespace
