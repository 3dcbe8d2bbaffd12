// The THL marks a controller sees while a THL is red: the two light lines
// from thlStart to the end of the lit row, the ring around the hazard and
// the label beside the departure; nothing for a THL that is not red.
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
  // The label's box beside the departure at (20, 150): frame and fill.
  EXPECT_EQ(Pixel(24, 136), RGB(255, 80, 80));
  EXPECT_EQ(Pixel(25, 131), RGB(18, 20, 26));
  EXPECT_TRUE(AnyPixel(28, 132, 70, 146, RGB(255, 90, 90))) << "the text";
}

TEST_F(ThlMarks, TheLinesEndAtAHazardLinedUpAheadAndNothingIsDrawnWithoutALitRow) {
  DrawMarks({Red(500)});
  EXPECT_EQ(Pixel(X(465), 150), kThlRed);
  EXPECT_EQ(Pixel(X(484), 150), kBackground) << "the last light at 474 m";

  DrawMarks({Red(100)});  // at or before thlStart: nothing, not even the label
  EXPECT_EQ(Pixel(X(300), 150), kBackground);
  EXPECT_EQ(Pixel(25, 131), kBackground);
  EXPECT_FALSE(AnyPixel(X(650) - 1, 139, X(650) + 1, 141, RGB(255, 150, 40)));

  ThlRunway dark = Red();
  dark.red = false;
  DrawMarks({dark});
  EXPECT_EQ(Pixel(X(300), 150), kBackground);
  EXPECT_EQ(Pixel(25, 131), kBackground);

  // A red without known aircraft: only the lines.
  ThlRunway bare = Red();
  bare.armedKnown = bare.hazardKnown = false;
  DrawMarks({bare});
  EXPECT_EQ(Pixel(X(300), 150), kThlRed);
  EXPECT_EQ(Pixel(25, 131), kBackground);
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
  EXPECT_EQ(Pixel(24, 136), kGrey) << "the label's frame";
  EXPECT_EQ(Pixel(25, 131), RGB(18, 20, 26));
  EXPECT_FALSE(AnyPixel(28, 132, 70, 146, RGB(255, 90, 90)));

  // Another runway's refusal leaves this one lit.
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    MarkThlRefused("KROC", "THL-04", true);
  }
  DrawMarks({Red()});
  EXPECT_EQ(Pixel(X(300), 150), kThlRed);
  EXPECT_EQ(Pixel(24, 136), RGB(255, 80, 80));
}

TEST_F(ThlMarks, ThePaletteColoursTheLinesOnly) {
  SetPaletteCommonColour(kKindThl, RGB(40, 200, 255));
  DrawMarks({Red()});
  EXPECT_EQ(Pixel(X(300), 150), RGB(40, 200, 255));
  EXPECT_TRUE(AnyPixel(X(650) - 1, 139, X(650) + 1, 141, RGB(255, 150, 40)));
  EXPECT_EQ(Pixel(24, 136), RGB(255, 80, 80));
}

}  // namespace
