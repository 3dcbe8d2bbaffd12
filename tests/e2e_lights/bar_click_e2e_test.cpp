// A controller's click on a stop bar of the radar screen, through the real
// plug-in with its threads to the real local service: the bar's runway is
// claimed for this controller on the service and in the plug-in's claims,
// as the claims read will leave them.
#include "config/settings.h"
#include "host/screen.h"
#include "lights_fixture.h"
#include "platform/gdi/host_windows.h"
#include "platform/gdi/window.h"

namespace {

using nlohmann::json;

class BarClickEndToEnd : public LightsEndToEnd {
 protected:
  // With `pollLanes` the airport's status comes from its event lane, as soon
  // as the service changes it.
  explicit BarClickEndToEnd(bool pollLanes = false) : LightsEndToEnd(LightsDataDir(), pollLanes) {}
  ~BarClickEndToEnd() override {
    hostwin::SetHostKeyDown(VK_SHIFT, false);
    if (screen_) screen_->OnScreenClose();
  }

  // The claim as the worker's claims read leaves it: set by hand, a read
  // already under way could take it back.
  void StartClaimed() {
    Start();
    service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"token", "T1"}});
    ASSERT_TRUE(WaitFor([] {
      return Locked([] {
        const auto it = barClaims.find(MakeCompositeKey("EDDF", "25C"));
        return it != barClaims.end() && it->second;
      });
    })) << "the claim never showed";
    screen_ = static_cast<CVrnScreen*>(plugin_->OnScreenCreate("main", true, true, true, true));
    ASSERT_NE(screen_, nullptr);
  }

  void Click(const std::string& bar, bool shift = false) {
    hostwin::SetHostKeyDown(VK_SHIFT, shift);
    screen_->OnScreenObjectClick(7001, MakeCompositeKey("EDDF", bar).c_str(), POINT{100, 100},
                                 RECT{99, 99, 101, 101}, RevaDiridPlugIn::BUTTON_LEFT);
    hostwin::SetHostKeyDown(VK_SHIFT, false);
  }

  // In automatic mode B1 is cleared and its answer is in; then B2's clear
  // (Shift: no re-light of its own), held at the service, keeps the lane
  // busy.
  void ClearB1ThenHoldTheLane() {
    StartClaimed();
    Locked([] { return autoMode = true; });
    Click("B1");
    ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
    ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
    service_.addFault({{"method", "POST"},
                       {"path", "/api/status/EDDF"},
                       {"count", 1},
                       {"delayMs", 120000},
                       {"bodyContains", "\"B2\""}});
    Click("B2", true);
    ASSERT_TRUE(WaitFor([&] { return StatusPosts().size() == 2; })) << "B2's clear never reached the service";
  }

  CVrnScreen* screen_ = nullptr;
};

TEST_F(BarClickEndToEnd, ALeftClickSwitchesTheBarOffOnTheService) {
  StartClaimed();
  Click("B1");
  EXPECT_EQ(LogLines("bar("), (std::vector<std::string>{"bar(left-click) EDDF/B1 -> OFF"}));
  EXPECT_FALSE(Bar("B1").on);

  ASSERT_TRUE(WaitFor([&] { return !StatusPosts().empty(); })) << "no light command reached the service";
  EXPECT_EQ(StatusPosts()[0]["body"], R"({"id":"B1","on":false})");
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
  EXPECT_EQ(service_.state()["airports"]["EDDF"]["lights"]["B1"], false);
  Tick();
  EXPECT_TRUE(Chat().empty());
}

// In automatic mode a plain clear is lit again after autoMode_time; a
// Shift-click is the controller's final word and stays.
TEST_F(BarClickEndToEnd, AShiftClickStaysOutOfTheAutomaticRelight) {
  StartClaimed();
  Locked([] { return autoMode = true; });
  Click("B1", true);
  Click("B2");
  EXPECT_EQ(LogLines("bar("), (std::vector<std::string>{"bar(shift-click) EDDF/B1 -> OFF",
                                                        "bar(left-click) EDDF/B2 -> OFF"}));
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
  ASSERT_TRUE(WaitForLog("status POST EDDF/B2 -> OFF ok (http 200)"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B1") && SendEnded("B2"); }));

  AdvanceClockForTest(46 * kSecond);
  Tick();
  EXPECT_EQ(LogLines("auto re-ON"), (std::vector<std::string>{"auto re-ON EDDF/B2"}));
  ASSERT_TRUE(WaitForLog("status POST EDDF/B2 -> ON ok (http 200)"));
  Tick();
  EXPECT_FALSE(Bar("B1").on);
  EXPECT_TRUE(Bar("B2").on);
  std::vector<std::string> bodies;
  for (const json& post : StatusPosts()) bodies.push_back(post["body"]);
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"id":"B1","on":false})", R"({"id":"B2","on":false})",
                                              R"({"id":"B2","on":true})"}));
}

// The re-light of a plain clear falls due while the clear is still on its
// way (the service sits on it). It waits for the clear's outcome: a clear
// that failed is told when it is reverted, and nothing is lit over it.
TEST_F(BarClickEndToEnd, AClearThatFailsAfterItsRelightFellDueIsToldAndNotLitOver) {
  StartClaimed();
  Locked([] { return autoMode = true; });
  service_.addFault(
      {{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"delayMs", 120000}, {"status", 500}});
  Click("B1");
  ASSERT_TRUE(WaitFor([&] { return !StatusPosts().empty(); })) << "the clear never reached the service";
  AdvanceClockForTest(46 * kSecond);
  Tick();
  EXPECT_TRUE(LogLines("auto re-ON").empty()) << "lit again while the clear was on its way";

  service_.releaseDelays();
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF FAILED (http 500)"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
  Tick(2);
  EXPECT_EQ(Chat(), (std::vector<std::string>{"B1 @ EDDF: not applied - server error"}));
  EXPECT_TRUE(Bar("B1").on);
  EXPECT_TRUE(LogLines("auto re-ON").empty());
  std::vector<std::string> bodies;
  for (const json& post : StatusPosts()) bodies.push_back(post["body"]);
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"id":"B1","on":false})"}));
}

// A re-light's ON that waits behind another command the service sits on for
// longer than its 8 s is reverted unsent; the bar is still cleared and due to
// be lit, so the re-light is made again, and its ON goes out once the lane is
// free.
TEST_F(BarClickEndToEnd, ARelightThatCouldNotBeSentInItsTimeIsMadeAgain) {
  ClearB1ThenHoldTheLane();

  AdvanceClockForTest(46 * kSecond);
  Tick();
  EXPECT_EQ(LogLines("auto re-ON"), (std::vector<std::string>{"auto re-ON EDDF/B1"}));
  AdvanceClockForTest(9 * kSecond);
  Tick();
  EXPECT_EQ(LogLines("auto re-ON"), (std::vector<std::string>{"auto re-ON EDDF/B1", "auto re-ON EDDF/B1"}));
  EXPECT_TRUE(Bar("B1").on);

  service_.releaseDelays();
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> ON ok (http 200)")) << "the re-light never went out";
  EXPECT_TRUE(WaitFor([] { return Confirmed("B1", true); }));
  Tick();
  EXPECT_TRUE(Chat().empty()) << ::testing::PrintToString(Chat());
  std::vector<std::string> bodies;
  for (const json& post : StatusPosts()) bodies.push_back(post["body"]);
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"id":"B1","on":false})", R"({"id":"B2","on":false})",
                                              R"({"id":"B1","on":true})"}));
}

// B2's clear keeps the lane busy past 8 s twice over: the re-light of B1 is
// made again each time, and after the second the controller hears that it
// does not go out; the re-light then goes once the lane is free, and nothing
// more is said.
TEST_F(BarClickEndToEnd, ARelightThatTwiceCouldNotBeSentIsToldOnce) {
  ClearB1ThenHoldTheLane();

  const std::string told =
      "B1 @ EDDF: automatic re-light still not sent after 2 tries - trying again; switch it on by hand if it "
      "cannot wait";
  AdvanceClockForTest(46 * kSecond);
  Tick();
  AdvanceClockForTest(9 * kSecond);
  Tick();
  EXPECT_TRUE(Chat().empty()) << "told after the first: " << ::testing::PrintToString(Chat());
  AdvanceClockForTest(9 * kSecond);
  Tick();
  EXPECT_EQ(LogLines("auto re-ON").size(), 3u);
  EXPECT_EQ(Chat(), std::vector<std::string>{told});
  EXPECT_EQ(FlagsOf(host_.chat[0]), (Flags5{true, true, false, true, false}));
  AdvanceClockForTest(9 * kSecond);
  Tick();
  EXPECT_EQ(LogLines("auto re-ON").size(), 4u);
  EXPECT_EQ(Chat(), std::vector<std::string>{told}) << "told again in the same streak";

  service_.releaseDelays();
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> ON ok (http 200)")) << "the re-light never went out";
  EXPECT_TRUE(WaitFor([] { return Confirmed("B1", true); }));
  Tick();
  EXPECT_EQ(Chat(), std::vector<std::string>{told});
}

// A clear whose answer never comes is told "not confirmed" when it is
// reverted; the service then applies it after all. Its lane's status shows
// it: the controller hears that the clear took, the log says so (not that
// the bar was switched elsewhere), and the bar is lit again by its re-light.
class LateClearEndToEnd : public BarClickEndToEnd {
 protected:
  LateClearEndToEnd() : BarClickEndToEnd(/*pollLanes=*/true) {}
};

TEST_F(LateClearEndToEnd, AClearToldNotConfirmedThatLandsLateKeepsItsRelight) {
  StartClaimed();
  Locked([] { return autoMode = true; });
  SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, 1500);
  service_.addFault({{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"delayMs", 120000}});
  Click("B1");
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF FAILED (http 0) no answer"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
  AdvanceClockForTest(9 * kSecond);
  Tick();
  const std::string notConfirmed = "B1 @ EDDF: not confirmed - no answer from the server";
  ASSERT_EQ(Chat(), std::vector<std::string>{notConfirmed});
  EXPECT_TRUE(Bar("B1").on) << "reverted to what the service showed";

  service_.releaseDelays();
  ASSERT_TRUE(WaitFor([] { return !Bar("B1").on; })) << "the status never showed the late clear";
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{
                        notConfirmed, "B1 @ EDDF: switched OFF after all - the server applied your command late"}));
  EXPECT_EQ(LogLines("status EDDF/B1 -> OFF: "),
            std::vector<std::string>{
                "status EDDF/B1 -> OFF: the unanswered command landed late - applied after all, re-light armed again"});
  EXPECT_TRUE(LogLines("bar(elsewhere)").empty()) << ::testing::PrintToString(LogLines("bar(elsewhere)"));

  // The clear's re-light, 45 s after the click.
  AdvanceClockForTest(37 * kSecond);
  Tick();
  EXPECT_EQ(LogLines("auto re-ON"), std::vector<std::string>{"auto re-ON EDDF/B1"});
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> ON ok (http 200)")) << "the re-light never went out";
  EXPECT_TRUE(WaitFor([] { return Confirmed("B1", true); }));
  std::vector<std::string> bodies;
  for (const json& post : StatusPosts()) bodies.push_back(post["body"]);
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"id":"B1","on":false})", R"({"id":"B1","on":true})"}));
  Tick();
  EXPECT_EQ(Chat().size(), 2u) << ::testing::PrintToString(Chat());
}

TEST_F(BarClickEndToEnd, AClickOnAnOutOfServiceBarSaysSoAndSendsNothing) {
  StartClaimed();
  // Out of service on the service, and in the bars once the worker read it
  // (set by hand, the commit of a pass under way would take it back).
  service_.act({{"action", "inop"}, {"icao", "EDDF"}, {"id", "B2"}, {"on", true}});
  ASSERT_TRUE(WaitFor([] { return Bar("B2").inop; })) << "the bar never showed out of service";
  seq_ = service_.lastSeq();
  host_.chat.clear();

  Click("B2");
  Tick();
  ASSERT_EQ(Chat(), (std::vector<std::string>{"B2 @ EDDF: out of service (INOP) - it cannot be lit."}));
  EXPECT_EQ(FlagsOf(host_.chat[0]), (Flags5{true, true, false, true, false}));
  // The service's switch-off is logged as such; the refused click adds nothing.
  EXPECT_EQ(LogLines("bar("), (std::vector<std::string>{"bar(elsewhere) EDDF/B2 -> OFF"}));
  EXPECT_TRUE(Locked([] { return lightCommandOutbox.empty() && pendingBarCommands.empty(); }));
  // A later command goes out alone: nothing of the refused click was queued.
  Click("B1");
  ASSERT_TRUE(WaitFor([&] { return !StatusPosts().empty(); }));
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
  ASSERT_EQ(StatusPosts().size(), 1u);
  EXPECT_EQ(StatusPosts()[0]["body"], R"({"id":"B1","on":false})");
}

}  // namespace
