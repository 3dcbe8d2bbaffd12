// The screens are asked to redraw when what they show changed, and only
// then: passes of the worker that bring nothing new leave changeCounter
// where it was and install nothing, while a bar switched here or elsewhere
// redraws at the next timer call.
#include "host/screen.h"
#include "lights_fixture.h"
#include "service/worker.h"

namespace {

class RefreshEndToEnd : public LightsEndToEnd {
 protected:
  ~RefreshEndToEnd() override {
    if (screen_) screen_->OnScreenClose();
  }

  void StartWithScreen() {
    Start();
    screen_ = static_cast<CVrnScreen*>(plugin_->OnScreenCreate("main", true, true, true, true));
    ASSERT_NE(screen_, nullptr);
    // The first passes' claims, runway data and heartbeat settle first.
    WaitForSleeps(2);
    Tick();
  }

  // Waits until the worker began `sleeps` more sleeps: every pass before the
  // last of them has ended.
  void WaitForSleeps(int sleeps) {
    const std::uint64_t before = ServiceSleepsBegunForTest();
    ASSERT_TRUE(WaitFor([&] { return ServiceSleepsBegunForTest() >= before + sleeps; })) << "no further passes";
  }

  static std::uint64_t Counter() {
    return Locked([] { return changeCounter; });
  }
  // Where the installed bar records live: a commit moves new ones in.
  static const StopBar* InstalledBars() {
    return Locked([] { return barTable.data(); });
  }

  CVrnScreen* screen_ = nullptr;
};

TEST_F(RefreshEndToEnd, PassesThatBringNothingNewAskForNoRedrawAndInstallNothing) {
  StartWithScreen();
  const std::uint64_t counter = Counter();
  const StopBar* installed = InstalledBars();
  const int refreshes = host_.refreshRequests;
  WaitForSleeps(3);
  Tick(2);
  EXPECT_EQ(Counter(), counter);
  EXPECT_EQ(InstalledBars(), installed) << "an unchanged pass installed its records again";
  EXPECT_EQ(host_.refreshRequests, refreshes);
}

TEST_F(RefreshEndToEnd, ABarSwitchedElsewhereRedrawsAtTheNextTimerCall) {
  StartWithScreen();
  ASSERT_TRUE(Bar("B1").on);
  const int refreshes = host_.refreshRequests;
  service_.act({{"action", "light"}, {"icao", "EDDF"}, {"id", "B1"}, {"on", false}});
  ASSERT_TRUE(WaitFor([] { return !Bar("B1").on; })) << "the worker never read the switch";
  Tick();
  EXPECT_EQ(host_.refreshRequests, refreshes + 1);
  EXPECT_EQ(LogLines("bar(elsewhere)"), (std::vector<std::string>{"bar(elsewhere) EDDF/B1 -> OFF"}));
}

TEST_F(RefreshEndToEnd, ABarSwitchedHereRedrawsOnceAndItsEchoAsksForNothingMore) {
  StartWithScreen();
  const int refreshes = host_.refreshRequests;
  SwitchBar("B1");
  Tick();
  EXPECT_EQ(host_.refreshRequests, refreshes + 1);
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
  // The passes that read the service's echo find the bar as shown.
  WaitForSleeps(3);
  Tick(2);
  EXPECT_EQ(host_.refreshRequests, refreshes + 1);
  EXPECT_FALSE(Bar("B1").on);
}

}  // namespace
