// Lead-on asks turned into pick windows by a screen's refresh: opened at the
// bar when it lies on the screen and is the controller's, kept with the
// reason while it cannot open, renewed only while five windows are open, and
// logged when it expires unopened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lead_on_fixture.h"
#include "scope/lead_on_asks.h"
#include "state/bar_table.h"

namespace {

class LeadOnAskWindows : public LeadOnWindowTest {
 protected:
  LeadOnAskWindows() {
    SetMap({PixelBar("B1", {{100, 150}, {140, 150}}), PixelBar("B2", {{100, 200}, {140, 200}}),
            PixelBar("C1", {{60, 60}, {80, 60}}, {"18"})},
           {});
  }
  static StopBar Bar(const std::string& id) {
    return Locked([&] { return *FindStopBar(barTable, "EDDF", id); });
  }
  std::vector<std::string> AskLog() const { return log_.Lines("lead-on "); }
};

TEST_F(LeadOnAskWindows, AnAskOpensAPinnedWindowBesideItsBarAndIsConsumed) {
  AddLeadOnAsk(Bar("B1"));
  const int refreshes = host_.refreshRequests;
  ProcessLeadOnAsks(*screen_);
  EXPECT_TRUE(leadOnAsks.empty());
  ASSERT_EQ(pickWindows.size(), 1u);
  EXPECT_EQ(pickWindows[0].barId, "B1");
  EXPECT_EQ(pickWindows[0].x, 110);
  EXPECT_EQ(pickWindows[0].y, 160);
  EXPECT_EQ(pickWindows[0].pinned, 1);
  EXPECT_EQ(AskLog(), (std::vector<std::string>{"lead-on EDDF/B1: cannot choose - opened the pick menu"}));
  EXPECT_GT(host_.refreshRequests, refreshes);

  // An ask for a bar whose window is open moves that window to the bar.
  pickWindows[0].x = 300;
  AddLeadOnAsk(Bar("B1"));
  ProcessLeadOnAsks(*screen_);
  EXPECT_TRUE(leadOnAsks.empty());
  ASSERT_EQ(pickWindows.size(), 1u);
  EXPECT_EQ(pickWindows[0].x, 110);
}

TEST_F(LeadOnAskWindows, AnAskWaitsWithItsReasonWhileItCannotOpen) {
  struct Case {
    const char* name;
    std::vector<POINT> bar;  // pixels of the bar; the radar area is 400 x 300
    const char* runway;
    const char* reason;      // empty: opened
  };
  const Case cases[] = {
      {"first point on the radar area's right edge", {{400, 150}, {420, 150}}, "25C", ""},
      {"first point on its bottom edge", {{100, 300}, {120, 300}}, "25C", ""},
      {"one pixel right of the area", {{401, 150}, {380, 150}}, "25C", "the bar is outside this screen's radar area"},
      {"one pixel above the area", {{100, -1}, {120, 20}}, "25C", "the bar is outside this screen's radar area"},
      {"a runway another controller holds", {{100, 150}, {140, 150}}, "18", "the bar is not mine"},
      {"no points at all", {}, "25C", "the bar has no nodes"},
  };
  for (const Case& c : cases) {
    pickWindows.clear();
    leadOnAsks.clear();
    SetMap({PixelBar("B9", c.bar, {c.runway})}, {});
    AddLeadOnAsk(Bar("B9"));
    ProcessLeadOnAsks(*screen_);
    if (*c.reason == '\0') {
      EXPECT_TRUE(leadOnAsks.empty()) << c.name;
      EXPECT_EQ(pickWindows.size(), 1u) << c.name;
    } else {
      ASSERT_EQ(leadOnAsks.size(), 1u) << c.name;
      EXPECT_EQ(leadOnAsks[0].reason, c.reason) << c.name;
      EXPECT_TRUE(pickWindows.empty()) << c.name;
    }
  }
}

TEST_F(LeadOnAskWindows, FiveOpenWindowsKeepAnAskForAMinuteAtMost) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(PlacePickWindow("EDDF", "W" + std::to_string(i), 40 * i, 10, 0));
  SetMap({PixelBar("B1", {{100, 150}, {140, 150}}), PixelBar("W0", {{10, 10}, {20, 10}})}, {});
  AddLeadOnAsk(Bar("B1"));
  AddLeadOnAsk(Bar("W0"));  // its window is open, yet five are
  const double dropAt = leadOnAsks[0].dropAt;
  for (int second = 0; second < 70; second += 5) {
    ProcessLeadOnAsks(*screen_);
    Advance(5);
  }
  ProcessLeadOnAsks(*screen_);
  EXPECT_TRUE(leadOnAsks.empty());
  EXPECT_GE(NowSeconds(), dropAt);
  EXPECT_EQ(AskLog(),
            (std::vector<std::string>{"lead-on ask EDDF/B1: expired unopened - five pick windows are already open",
                                      "lead-on ask EDDF/W0: expired unopened - five pick windows are already open"}));
}

TEST_F(LeadOnAskWindows, AnAskNoScreenTriedIsLoggedAtTheNextRefreshAndAGoneBarsAskSilentlyDropped) {
  AddLeadOnAsk(Bar("B1"));
  AddLeadOnAsk(Bar("B2"));
  Advance(9);
  ProcessLeadOnAsks(*screen_);
  EXPECT_EQ(AskLog(),
            (std::vector<std::string>{"lead-on ask EDDF/B1: expired unopened - no screen ever claimed it",
                                      "lead-on ask EDDF/B2: expired unopened - no screen ever claimed it"}));

  AddLeadOnAsk(Bar("B1"));
  AddLeadOnAsk(Bar("B2"));
  Locked([] {
    barTable.erase(barTable.begin());  // B1 left the map
    barTable[0].inop = true;           // B2 is out of service
    return 0;
  });
  ProcessLeadOnAsks(*screen_);
  EXPECT_TRUE(leadOnAsks.empty());
  EXPECT_TRUE(pickWindows.empty());
  EXPECT_EQ(AskLog().size(), 2u) << "nothing more to say";
}

}  // namespace
