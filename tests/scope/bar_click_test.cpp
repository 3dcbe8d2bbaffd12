// A click on a stop bar (screen-object type 7001) on the radar screen: which
// clicks switch the bar with its linked partners through the light-command
// road, which ask for a lead-on line first, and which do nothing.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/sys/clock.h"
#include "screen_fixture.h"
#include "state/bar_table.h"
#include "state/keys.h"
#include "state/unread_light_status.h"
#include "support/log_lock_watch.h"

namespace {

using Lines = std::vector<std::string>;

constexpr std::int64_t kSecond = 1'000'000'000;
const RECT kArea{100, 200, 140, 206};

class BarClickTest : public ScreenTest {
 protected:
  BarClickTest() {
    screen_ = OpenScreen();
    std::lock_guard<std::mutex> lock(stateMutex);
    barTable = {MakeBar("EDDF", "B1", {"25C"}, true),  MakeBar("EDDF", "B2", {"25C"}, true),
                MakeBar("EDDF", "N1", {"25C"}, true),  MakeBar("EDDF", "I1", {"25C"}),
                MakeBar("EDDF", "U1", {"07L"}, true),  MakeBar("EDDF", "L1", {"18"}, true),
                MakeBar("EDDF", "L2", {"18"}, true),   MakeBar("EDDF", "L3", {"18"}, true),
                MakeBar("EDDF", "L4", {"18"}, false)};
    barTable[1].inop = true;
    barTable[1].name = "B2 north";
    barTable[2].noentry = true;
    barTable[3].type = "ihp";
    for (int i = 5; i <= 8; ++i) barTable[i].link = "L18";
    barTable[7].inop = true;  // a partner out of service is not switched
    barClaims = {{"EDDF\x1F" "25C", true}, {"EDDF\x1F" "18", true}, {"EDDF\x1F" "07L", false}};
    controllerEligible = true;
  }
  ~BarClickTest() override {
    hostwin::SetHostKeyDown(VK_SHIFT, false);
    leadOnLines.clear();
  }

  void Click(const std::string& bar, int button = RevaDiridPlugIn::BUTTON_LEFT, bool shift = false) {
    hostwin::SetHostKeyDown(VK_SHIFT, shift);
    screen_->OnScreenObjectClick(7001, MakeCompositeKey("EDDF", bar).c_str(), POINT{120, 203}, kArea, button);
    hostwin::SetHostKeyDown(VK_SHIFT, false);
  }

  static StopBar Bar(const std::string& id) {
    std::lock_guard<std::mutex> lock(stateMutex);
    const StopBar* bar = FindStopBar(barTable, "EDDF", id);
    return bar ? *bar : StopBar{};
  }

  static std::vector<LightCommand> Outbox() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return {lightCommandOutbox.begin(), lightCommandOutbox.end()};
  }

  Lines LogLines(const std::string& prefix) const { return log_.Lines(prefix); }

  void AddLeadOnLine() {
    LeadOnLine line;
    line.airport = "EDDF";
    line.bar = "B1";
    line.id = "B1-A";
    std::lock_guard<std::mutex> lock(stateMutex);
    leadOnLines.push_back(line);
  }

  ProductLogScope log_;
  CVrnScreen* screen_ = nullptr;
};

TEST_F(BarClickTest, APlainLeftClickSwitchesTheBarThroughTheOutbox) {
  Locked([] { return autoMode = true; });
  const std::uint64_t before = Locked([] { return changeCounter; });
  Click("B1");

  EXPECT_FALSE(Bar("B1").on);
  const std::vector<LightCommand> outbox = Outbox();
  ASSERT_EQ(outbox.size(), 1u);
  EXPECT_EQ(outbox[0].airport, "EDDF");
  EXPECT_EQ(outbox[0].name, "B1");
  EXPECT_FALSE(outbox[0].on);
  EXPECT_EQ(outbox[0].stamp, before + 1);
  EXPECT_TRUE(outbox[0].partners.empty());
  EXPECT_EQ(LogLines("bar("), Lines{"bar(left-click) EDDF/B1 -> OFF"});
  // Automatic mode lights it again after autoMode_time (45 s).
  const std::int64_t due = Locked([] { return autoRelightDue.at("EDDF\x1F" "B1"); });
  EXPECT_NEAR(static_cast<double>(due - SteadyNanoseconds()), 45.0 * kSecond, 1.0 * kSecond);

  // Switching it on again drops the re-light.
  Click("B1");
  EXPECT_TRUE(Bar("B1").on);
  EXPECT_FALSE(Locked([] { return autoRelightDue.count("EDDF\x1F" "B1") > 0; }));
  EXPECT_EQ(LogLines("bar("), (Lines{"bar(left-click) EDDF/B1 -> OFF", "bar(left-click) EDDF/B1 -> ON"}));
}

// Shift makes the switch permanent: no automatic re-light, and the bar is
// remembered as set by hand until a plain click on it.
TEST_F(BarClickTest, AShiftClickKeepsTheBarOutOfTheAutomaticRelight) {
  Locked([] { return autoMode = true; });
  Click("B1", RevaDiridPlugIn::BUTTON_LEFT, true);
  EXPECT_FALSE(Bar("B1").on);
  EXPECT_EQ(Outbox().size(), 1u);
  EXPECT_EQ(LogLines("bar("), Lines{"bar(shift-click) EDDF/B1 -> OFF"});
  EXPECT_TRUE(Locked([] { return manualOnBars.count("EDDF\x1F" "B1") == 1 && autoRelightDue.empty(); }));

  // Shift with the right button switches too.
  Click("B1", RevaDiridPlugIn::BUTTON_RIGHT, true);
  EXPECT_TRUE(Bar("B1").on);
  EXPECT_TRUE(pickWindows.empty());

  Click("B1");
  EXPECT_FALSE(Locked([] { return manualOnBars.count("EDDF\x1F" "B1") > 0; }));
}

TEST_F(BarClickTest, LinkedPartnersSwitchWithTheBar) {
  Locked([] {
    autoRelightDue["EDDF\x1F" "L3"] = 1;
    autoRelightDue["EDDF\x1F" "L2"] = 1;
    return 0;
  });
  Click("L1");
  const std::vector<LightCommand> outbox = Outbox();
  ASSERT_EQ(outbox.size(), 1u);
  EXPECT_EQ(outbox[0].partners, (Lines{"L2", "L4"}));
  EXPECT_EQ(LogLines("bar("), Lines{"bar(left-click) EDDF/L1 -> OFF (linked: 2 partners pended)"});
  EXPECT_FALSE(Bar("L2").on);
  EXPECT_FALSE(Bar("L4").on);
  EXPECT_TRUE(Bar("L3").on);  // out of service: not switched
  Locked([&] {
    for (const char* partner : {"L2", "L4"}) {
      const PendingBarCommand& pending = pendingBarCommands.at(MakeCompositeKey("EDDF", partner));
      EXPECT_EQ(pending.stamp, outbox[0].stamp) << partner;
      EXPECT_FALSE(pending.primary) << partner;
    }
    EXPECT_TRUE(pendingBarCommands.at("EDDF\x1F" "L4").previousOn == false);
    // No re-light may undo the controller's decision for the group.
    EXPECT_TRUE(autoRelightDue.empty());
    return 0;
  });
}

// The right button alone only opens the bar's pick window, whatever the bar.
TEST_F(BarClickTest, ARightClickOnlyPlacesThePickWindow) {
  Locked([] { return controllerEligible = false; });
  for (const char* bar : {"B1", "B2", "N1", "U1", "X9"}) {
    pickWindows.clear();
    Click(bar, RevaDiridPlugIn::BUTTON_RIGHT);
    ASSERT_EQ(pickWindows.size(), 1u) << bar;
    EXPECT_EQ(pickWindows[0].barId, bar);
    EXPECT_EQ(pickWindows[0].x, 100);
    EXPECT_EQ(pickWindows[0].y, 208);
    EXPECT_EQ(pickWindows[0].pinned, 0);
  }
  EXPECT_TRUE(Outbox().empty());
  EXPECT_TRUE(Bar("B1").on);
  EXPECT_TRUE(Locked([] { return generalNotice.text.empty(); }));
}

TEST_F(BarClickTest, AnOutOfServiceBarSaysSoAndSendsNothing) {
  Locked([] { return barClaims.clear(), 0; });  // also when its runway is not this controller's
  Click("B2");
  EXPECT_EQ(Locked([] { return generalNotice.text; }),
            "B2 north @ EDDF: out of service (INOP) - it cannot be lit.");
  EXPECT_FALSE(Locked([] { return generalNotice.quiet; }));
  EXPECT_TRUE(Outbox().empty());
  EXPECT_TRUE(Bar("B2").on);
}

// A click on a bar whose airport's light states are not known yet is
// refused; its line is written once the state lock is free.
TEST_F(BarClickTest, AClickRefusedForAnUnreadStatusIsLoggedWithoutTheStateLock) {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    lightStatusUnread = {"EDDF"};
  }
  LogLockWatch watch("bar(");
  Click("B1");
  EXPECT_EQ(LogLines("bar("), Lines{"bar(left-click) EDDF/B1 refused: light status not read yet"});
  EXPECT_EQ(watch.held(), std::vector<bool>{false});
  EXPECT_TRUE(Outbox().empty());
  EXPECT_TRUE(Bar("B1").on);
}

TEST_F(BarClickTest, ClicksThatDoNothing) {
  struct Case {
    const char* name;
    const char* bar;
    int button;
    void (*setUp)();
  } cases[] = {
      {"no-entry bar", "N1", RevaDiridPlugIn::BUTTON_LEFT, [] {}},
      {"IHP-only bar", "I1", RevaDiridPlugIn::BUTTON_LEFT, [] {}},
      {"runway not claimed", "U1", RevaDiridPlugIn::BUTTON_LEFT, [] {}},
      {"unknown bar", "X9", RevaDiridPlugIn::BUTTON_LEFT, [] {}},
      {"middle button", "B1", 2, [] {}},
      {"not eligible", "B1", RevaDiridPlugIn::BUTTON_LEFT, [] { controllerEligible = false; }},
      {"bars hidden", "B1", RevaDiridPlugIn::BUTTON_LEFT, [] { hideBars.store(true); }},
      {"FTG preview shown", "B1", RevaDiridPlugIn::BUTTON_LEFT, [] { ftgPreviewShown = true; }},
      {"FTG route being built", "B1", RevaDiridPlugIn::BUTTON_LEFT, [] { ftgRouteBuildMode = true; }},
      {"bar not drawn", "B1", RevaDiridPlugIn::BUTTON_LEFT, [] { hideUnclaimedBars.store(true); }},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      controllerEligible = true;
      c.setUp();
    }
    const bool wasOn = Bar(c.bar).on;
    Click(c.bar, c.button);
    EXPECT_TRUE(Outbox().empty()) << c.name;
    EXPECT_EQ(Bar(c.bar).on, wasOn) << c.name;
    EXPECT_TRUE(Locked([] { return generalNotice.text.empty(); })) << c.name;
    EXPECT_TRUE(pickWindows.empty()) << c.name;
    hideBars.store(false);
    hideUnclaimedBars.store(false);
    ftgPreviewShown = ftgRouteBuildMode = false;
  }
  EXPECT_TRUE(LogLines("bar(").empty());
}

// A plain click on a lit bar with lead-on lines, while the lines are shown
// but not chosen automatically, asks which line instead of switching.
TEST_F(BarClickTest, ALitBarWithLeadOnLinesAsksForTheLine) {
  AddLeadOnLine();
  leadAuto.store(false);
  const struct {
    int miniSec;
    std::int64_t expiresIn;  // 0: never
  } cases[] = {{5, 15 * kSecond}, {60, 60 * kSecond}, {0, 0}};
  for (const auto& c : cases) {
    pickWindows.clear();
    leadMiniSec.store(c.miniSec);
    Click("B1");
    EXPECT_TRUE(Bar("B1").on);
    EXPECT_TRUE(Outbox().empty());
    ASSERT_EQ(pickWindows.size(), 1u);
    EXPECT_EQ(pickWindows[0].y, 208);
    const LeadOnMiniWindow window = Locked([] { return leadOnMiniWindows.at("EDDF\x1F" "B1"); });
    EXPECT_TRUE(window.shown && window.asked);
    if (c.expiresIn == 0) {
      EXPECT_EQ(window.expiresAt, std::numeric_limits<std::int64_t>::max());
    } else {
      EXPECT_NEAR(static_cast<double>(window.expiresAt - SteadyNanoseconds()), static_cast<double>(c.expiresIn),
                  1.0 * kSecond)
          << c.miniSec;
    }
  }
  EXPECT_EQ(LogLines("lead-on").back(), "lead-on EDDF/B1: asking - candidates up for the pick");

  // Shown in the mini window only: no pick window.
  pickWindows.clear();
  leadShow.store(2);
  Click("B1");
  EXPECT_TRUE(pickWindows.empty());
  EXPECT_TRUE(Bar("B1").on);

  // With Shift the controller switches it at once.
  Click("B1", RevaDiridPlugIn::BUTTON_LEFT, true);
  EXPECT_FALSE(Bar("B1").on);
  EXPECT_EQ(Outbox().size(), 1u);
}

// Lines out of service cannot be lit, so they are nothing to ask about: the
// map marks the line, or the INOP list names "LEAD-" and its id. A bar with
// one line still in service asks.
TEST_F(BarClickTest, ALitBarWhoseLinesAreAllOutOfServiceSwitchesAtOnce) {
  AddLeadOnLine();
  AddLeadOnLine();
  leadAuto.store(false);
  const struct {
    const char* name;
    bool firstMarked;   // the map marks line 1
    bool secondListed;  // the INOP list names line 2
    bool asks;
  } cases[] = {
      {"both out", true, true, false},
      {"only the first out", true, false, true},
      {"only the second out", false, true, true},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      leadOnLines[0].inop = c.firstMarked;
      leadOnLines[1].id = "B1-B";
      inopKeys.clear();
      if (c.secondListed) inopKeys.insert(MakeCompositeKey("EDDF", "LEAD-B1-B"));
      leadOnMiniWindows.clear();
      lightCommandOutbox.clear();
      EditStopBar(barTable, "EDDF", "B1")->on = true;
    }
    pickWindows.clear();
    Click("B1");
    EXPECT_EQ(Bar("B1").on, c.asks) << c.name;
    EXPECT_EQ(Outbox().size(), c.asks ? 0u : 1u) << c.name;
    EXPECT_EQ(pickWindows.size(), c.asks ? 1u : 0u) << c.name;
    EXPECT_EQ(Locked([] { return leadOnMiniWindows.count("EDDF\x1F" "B1"); }), c.asks ? 1u : 0u) << c.name;
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  inopKeys.clear();
}

TEST_F(BarClickTest, NoAskWhenTheLinesAreChosenAutomaticallyOrTheBarIsDark) {
  AddLeadOnLine();
  leadAuto.store(true);
  Click("B1");
  EXPECT_FALSE(Bar("B1").on);
  leadAuto.store(false);
  Click("B1");  // dark: switching it on asks nothing
  EXPECT_TRUE(Bar("B1").on);
  EXPECT_EQ(Outbox().size(), 2u);
  EXPECT_TRUE(Locked([] { return leadOnMiniWindows.empty(); }));
}

}  // namespace
