// A controller's click on a stop bar of the radar screen, through the real
// plug-in with its threads to the real local service: the bar's runway is
// claimed for this controller on the service and in the plug-in's claims,
// as the claims read will leave them.
#include <gmock/gmock.h>

#include <algorithm>

#include "config/settings.h"
#include "host/screen.h"
#include "lights_fixture.h"
#include "platform/gdi/host_windows.h"
#include "platform/gdi/window.h"

namespace {

using nlohmann::json;

const std::string kNotConfirmed = "B1 @ EDDF: not confirmed - no answer from the server";
const std::string kMayHaveLanded = "B1 @ EDDF: OFF at the service now - your clear may have landed late";
const std::string kRelit = "B1 @ EDDF: re-lit automatically";
// An older clear's state shown after a later switch, with when it went out.
const char* const kClearMayHaveLandedAfter =
    "B1 @ EDDF: OFF at the service now - your clear of [0-9][0-9]:[0-9][0-9]:[0-9][0-9] may have landed after your "
    "later switch";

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

  // In automatic mode with a re-light after `relightSeconds`, B1's clear is
  // held at the service past the client's wait (and with `dropped` never
  // applied): the revert tells the controller it is not confirmed, and the
  // bar shows lit again, as the service does.
  void ClearToldNotConfirmed(bool dropped, int relightSeconds) {
    StartClaimed();
    Locked([&] {
      autoMode = true;
      autoMode_time = relightSeconds;
      return 0;
    });
    SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, 1500);
    json rule = {{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"delayMs", 120000}};
    if (dropped) rule["drop"] = true;
    service_.addFault(rule);
    Click("B1");
    ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF FAILED (http 0) no answer"));
    ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
    // Later requests get a loaded machine's time again.
    SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs);
    AdvanceClockForTest(9 * kSecond);
    Tick();
    ASSERT_EQ(Chat(), std::vector<std::string>{kNotConfirmed});
    ASSERT_TRUE(Bar("B1").on) << "reverted to what the service showed";
  }

  // Another device of the same account puts B1 out.
  void SwitchedOffByAnotherDevice() const {
    const LocalService::Answer answer =
        service_.Call("POST", "/api/status/EDDF", R"({"id":"B1","on":false})", {"Authorization: Bearer T1"});
    ASSERT_EQ(answer.status, 200) << answer.body;
  }

  // The service's own state of a light.
  bool ServiceLightOn(const std::string& id) const {
    return service_.state()["airports"]["EDDF"]["lights"].value(id, false);
  }

  // B1's automatic re-light switches it on, the service confirms it (the
  // `nth` ON of B1 the log names), and then the controller hears so.
  void RelitAndTold(std::size_t nth) {
    const auto relitTold = [this] {
      const std::vector<std::string> chat = Chat();
      return std::count(chat.begin(), chat.end(), kRelit);
    };
    const auto toldBefore = relitTold();
    Tick();
    ASSERT_EQ(LogLines("auto re-ON").size(), nth);
    EXPECT_EQ(relitTold(), toldBefore) << "told before the service took it";
    ASSERT_TRUE(WaitFor([&] { return LogLines("status POST EDDF/B1 -> ON ok (http 200)").size() == nth; }))
        << "the re-light never went out";
    EXPECT_TRUE(WaitFor([] { return Confirmed("B1", true); }));
    Tick();
    ASSERT_FALSE(Chat().empty());
    EXPECT_EQ(Chat().back(), kRelit);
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
// the bar out: the controller hears what the service shows (the status names
// no author), the log says so (not that the bar was switched elsewhere), and
// the bar is lit again by its re-light, counted from then.
class LateClearEndToEnd : public BarClickEndToEnd {
 protected:
  LateClearEndToEnd() : BarClickEndToEnd(/*pollLanes=*/true) {}

  // After a clear told not confirmed (re-light after 10 s), the controller
  // clears B1 again (answered), and that clear's re-light goes ON and is
  // confirmed: no late landing, nothing more told.
  void ClearAgainAndRelit() {
    Click("B1");
    ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
    ASSERT_TRUE(WaitFor([] { return Confirmed("B1", false); }));
    AdvanceClockForTest(11 * kSecond);
    Tick();
    ASSERT_EQ(LogLines("auto re-ON"), std::vector<std::string>{"auto re-ON EDDF/B1"});
    ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> ON ok (http 200)")) << "the second clear's re-light never went out";
    ASSERT_TRUE(WaitFor([] { return Confirmed("B1", true); }));
    Tick();
    ASSERT_EQ(Chat(), std::vector<std::string>{kNotConfirmed}) << "the second clear's re-light is no late landing";
  }
};

TEST_F(LateClearEndToEnd, AClearToldNotConfirmedThatLandsLateKeepsItsRelight) {
  ASSERT_NO_FATAL_FAILURE(ClearToldNotConfirmed(/*dropped=*/false, 45));

  service_.releaseDelays();
  ASSERT_TRUE(WaitFor([] { return !Bar("B1").on; })) << "the status never showed the late clear";
  const std::int64_t seen = SteadyNanoseconds();
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{kNotConfirmed, kMayHaveLanded}));
  // Written by the lane once it let go of the state lock.
  const std::string logged =
      "status EDDF/B1 -> OFF at the service after the unanswered command was told not confirmed - it may have "
      "landed late, re-light in 45 s";
  ASSERT_TRUE(WaitForLog(logged));
  EXPECT_EQ(LogLines("status EDDF/B1 -> OFF at the service"), std::vector<std::string>{logged});
  EXPECT_TRUE(LogLines("bar(elsewhere)").empty()) << ::testing::PrintToString(LogLines("bar(elsewhere)"));

  // The re-light, 45 s after the service was seen to hold the bar dark.
  MoveClockTo(seen + 45 * kSecond);
  ASSERT_NO_FATAL_FAILURE(RelitAndTold(1));
  std::vector<std::string> bodies;
  for (const json& post : StatusPosts()) bodies.push_back(post["body"]);
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"id":"B1","on":false})", R"({"id":"B1","on":true})"}));
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{kNotConfirmed, kMayHaveLanded, kRelit}));
}

// The clear told "not confirmed" was never applied (the service dropped it);
// another device of the same account then puts the bar out. Nothing tells
// the two apart: the controller hears what the service shows, without being
// told the clear took, and the re-light counts its 45 s from then, so it
// never switches over whoever put the bar out at once, and says so when it
// switches.
TEST_F(LateClearEndToEnd, AnOffByAnotherDeviceAfterAClearNeverAppliedIsToldAsWhatIsKnown) {
  ASSERT_NO_FATAL_FAILURE(ClearToldNotConfirmed(/*dropped=*/true, 45));

  const std::int64_t before = SteadyNanoseconds();
  ASSERT_NO_FATAL_FAILURE(SwitchedOffByAnotherDevice());
  ASSERT_TRUE(WaitFor([] { return !Bar("B1").on; })) << "the lane never showed the bar out";
  const std::int64_t seen = SteadyNanoseconds();
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{kNotConfirmed, kMayHaveLanded}));

  // 44 s after the other device's switch: still out.
  MoveClockTo(before + 44 * kSecond);
  Tick();
  EXPECT_TRUE(LogLines("auto re-ON").empty()) << "lit again over the other device's switch";
  EXPECT_FALSE(Bar("B1").on);
  EXPECT_FALSE(ServiceLightOn("B1"));

  MoveClockTo(seen + 45 * kSecond);
  ASSERT_NO_FATAL_FAILURE(RelitAndTold(1));
  EXPECT_TRUE(ServiceLightOn("B1"));
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{kNotConfirmed, kMayHaveLanded, kRelit}));
}

// The first clear is held at the service; told "not confirmed", the
// controller clears again (answered), and that clear's re-light goes ON
// (answered). Then the first clear lands after all, over the re-light the
// service had confirmed: the controller hears which clear landed, and the
// re-light is armed again, counted from the landing.
TEST_F(LateClearEndToEnd, AFirstClearLandingAfterTheSecondClearsRelightIsToldAndLitAgain) {
  ASSERT_NO_FATAL_FAILURE(ClearToldNotConfirmed(/*dropped=*/false, 10));
  ASSERT_NO_FATAL_FAILURE(ClearAgainAndRelit());

  service_.releaseDelays();
  ASSERT_TRUE(WaitFor([] { return !Bar("B1").on; })) << "the status never showed the first clear";
  const std::int64_t seen = SteadyNanoseconds();
  Tick();
  ASSERT_EQ(Chat().size(), 2u) << ::testing::PrintToString(Chat());
  EXPECT_THAT(Chat()[1], ::testing::MatchesRegex(kClearMayHaveLandedAfter));
  // Written by the lane once it let go of the state lock.
  ASSERT_TRUE(WaitFor([&] { return !LogLines("status EDDF/B1 -> OFF: an earlier command").empty(); }));
  EXPECT_TRUE(LogLines("bar(elsewhere)").empty()) << ::testing::PrintToString(LogLines("bar(elsewhere)"));
  EXPECT_EQ(LogLines("status EDDF/B1 -> OFF: an earlier command").size(), 1u);

  MoveClockTo(seen + 10 * kSecond);
  ASSERT_NO_FATAL_FAILURE(RelitAndTold(2));
  std::vector<std::string> bodies;
  for (const json& post : StatusPosts()) bodies.push_back(post["body"]);
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"id":"B1","on":false})", R"({"id":"B1","on":false})",
                                              R"({"id":"B1","on":true})", R"({"id":"B1","on":true})"}));
  EXPECT_TRUE(ServiceLightOn("B1"));
}

// The controller clears B1 and clicks it back on at once. The service sits
// on the clear, to apply it later; the switch-on goes out once the clear's
// request is given up, and is held in turn and dropped. The switch-on is
// reverted with the bar still lit at the service, and told not confirmed all
// the same, for the clear may still land. When it does, the controller hears
// that B1 is OFF at the service.
TEST_F(LateClearEndToEnd, ASwitchBackLostBehindAHeldClearIsToldAndSoIsTheClearsLanding) {
  StartClaimed();
  SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, 1500);
  // The clear held, to be applied once released; the switch-on held, to be
  // dropped unhandled.
  service_.addFault({{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"delayMs", 120000}});
  service_.addFault(
      {{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"delayMs", 120000}, {"drop", true}});
  Click("B1");
  ASSERT_TRUE(WaitFor([&] { return !StatusPosts().empty(); })) << "the clear never reached the service";
  Click("B1");
  const std::int64_t clickedBack = SteadyNanoseconds();
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF FAILED (http 0) no answer"));
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> ON FAILED (http 0) no answer")) << "the switch-on never went out";
  ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
  SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs);
  // Past the switch-on's 8 s, and not yet 10 s after the clear's request
  // was given up: a service that answers nothing that long counts as lost.
  MoveClockTo(clickedBack + 8 * kSecond + kSecond / 2);
  Tick();
  EXPECT_EQ(Chat(), std::vector<std::string>{kNotConfirmed});
  EXPECT_TRUE(Bar("B1").on) << "lit, as the service shows";

  service_.releaseDelays();
  ASSERT_TRUE(WaitFor([&] { return !ServiceLightOn("B1"); })) << "the held clear never landed";
  ASSERT_TRUE(WaitFor([] { return !Bar("B1").on; })) << "the status never showed the clear";
  Tick();
  ASSERT_EQ(Chat().size(), 2u) << ::testing::PrintToString(Chat());
  EXPECT_THAT(Chat()[1], ::testing::MatchesRegex(kClearMayHaveLandedAfter));
  // Written by the lane once it let go of the state lock.
  ASSERT_TRUE(WaitFor([&] { return !LogLines("status EDDF/B1 -> OFF: an earlier command").empty(); }));
  EXPECT_TRUE(LogLines("bar(elsewhere)").empty()) << ::testing::PrintToString(LogLines("bar(elsewhere)"));
  std::vector<std::string> bodies;
  for (const json& post : StatusPosts()) bodies.push_back(post["body"]);
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"id":"B1","on":false})", R"({"id":"B1","on":true})"}));
}

// The controller's clear is held by the service, told not confirmed, and
// applied only much later. Meanwhile another device puts B1 out (told as the
// clear that may have landed late) and the bar is switched on again and
// confirmed. The held clear then really lands: told too.
class HeldClearEndToEnd : public LateClearEndToEnd {
 protected:
  // Up to the other device's switch, told; with `autoModeOn` the clear's
  // re-light is armed again from then.
  void HeldClearThenALookAlike(bool autoModeOn) {
    ASSERT_NO_FATAL_FAILURE(ClearToldNotConfirmed(/*dropped=*/false, 10));
    if (!autoModeOn) Locked([] { return autoMode = false; });
    ASSERT_NO_FATAL_FAILURE(SwitchedOffByAnotherDevice());
    ASSERT_TRUE(WaitFor([] { return !Bar("B1").on; })) << "the lane never showed the bar out";
    lookAlikeSeen_ = SteadyNanoseconds();
    Tick();
    ASSERT_EQ(Chat(), (std::vector<std::string>{kNotConfirmed, kMayHaveLanded}));
  }

  // The service applies the held clear; returns when the bar shows it.
  std::int64_t HeldClearLands() {
    service_.releaseDelays();
    EXPECT_TRUE(WaitFor([&] { return !ServiceLightOn("B1"); })) << "the held clear never landed";
    EXPECT_TRUE(WaitFor([] { return !Bar("B1").on; })) << "the status never showed the clear";
    return SteadyNanoseconds();
  }

  std::int64_t lookAlikeSeen_ = 0;
};

TEST_F(HeldClearEndToEnd, TheRealLandingAfterTheRelightIsToldAndLitAgain) {
  ASSERT_NO_FATAL_FAILURE(HeldClearThenALookAlike(/*autoModeOn=*/true));
  MoveClockTo(lookAlikeSeen_ + 10 * kSecond);
  ASSERT_NO_FATAL_FAILURE(RelitAndTold(1));

  const std::int64_t landed = HeldClearLands();
  Tick();
  ASSERT_EQ(Chat().size(), 4u) << ::testing::PrintToString(Chat());
  EXPECT_THAT(Chat()[3], ::testing::MatchesRegex(kClearMayHaveLandedAfter));
  MoveClockTo(landed + 10 * kSecond);
  ASSERT_NO_FATAL_FAILURE(RelitAndTold(2));
  EXPECT_TRUE(ServiceLightOn("B1"));
}

TEST_F(HeldClearEndToEnd, TheRealLandingAfterTheControllersOwnSwitchOnIsTold) {
  ASSERT_NO_FATAL_FAILURE(HeldClearThenALookAlike(/*autoModeOn=*/false));
  Click("B1");
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> ON ok (http 200)"));
  ASSERT_TRUE(WaitFor([] { return Confirmed("B1", true); }));
  Tick();

  HeldClearLands();
  Tick();
  ASSERT_EQ(Chat().size(), 3u) << ::testing::PrintToString(Chat());
  EXPECT_THAT(Chat()[2], ::testing::MatchesRegex(kClearMayHaveLandedAfter));
  EXPECT_TRUE(LogLines("auto re-ON").empty());
  EXPECT_FALSE(Bar("B1").on);
}

// The clear told not confirmed was never applied (the service dropped it).
// The controller clears again, and that clear's re-light goes ON and is
// confirmed; then another device puts the bar out. Nothing tells that from
// the first clear landing late: the controller hears what the service shows,
// not that the clear landed, and the re-light comes again, told once the
// service took it.
TEST_F(LateClearEndToEnd, AnOffByAnotherDeviceAfterTheConfirmedRelightIsToldAsWhatIsKnown) {
  ASSERT_NO_FATAL_FAILURE(ClearToldNotConfirmed(/*dropped=*/true, 10));
  ASSERT_NO_FATAL_FAILURE(ClearAgainAndRelit());

  ASSERT_NO_FATAL_FAILURE(SwitchedOffByAnotherDevice());
  ASSERT_TRUE(WaitFor([] { return !Bar("B1").on; })) << "the lane never showed the bar out";
  const std::int64_t seen = SteadyNanoseconds();
  Tick();
  ASSERT_EQ(Chat().size(), 2u) << ::testing::PrintToString(Chat());
  EXPECT_THAT(Chat()[1], ::testing::MatchesRegex(kClearMayHaveLandedAfter));
  MoveClockTo(seen + 10 * kSecond);
  ASSERT_NO_FATAL_FAILURE(RelitAndTold(2));
  EXPECT_TRUE(ServiceLightOn("B1"));
}

// The re-light of a clear that may have landed late is refused by the
// service: the controller hears it refused, with the status and the
// service's reason, and never that the bar was lit.
TEST_F(LateClearEndToEnd, ARefusedRelightIsToldAsRefusedWithItsStatus) {
  ASSERT_NO_FATAL_FAILURE(ClearToldNotConfirmed(/*dropped=*/true, 10));
  ASSERT_NO_FATAL_FAILURE(SwitchedOffByAnotherDevice());
  ASSERT_TRUE(WaitFor([] { return !Bar("B1").on; })) << "the lane never showed the bar out";
  const std::int64_t seen = SteadyNanoseconds();
  Tick();
  ASSERT_EQ(Chat(), (std::vector<std::string>{kNotConfirmed, kMayHaveLanded}));

  service_.addFault({{"method", "POST"},
                     {"path", "/api/status/EDDF"},
                     {"count", 1},
                     {"status", 403},
                     {"body", R"({"error":"conflict"})"}});
  MoveClockTo(seen + 10 * kSecond);
  Tick();
  ASSERT_EQ(LogLines("auto re-ON"), std::vector<std::string>{"auto re-ON EDDF/B1"});
  ASSERT_TRUE(WaitForLog("status 403 EDDF/B1 -> reverted (conflict)"));
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{kNotConfirmed, kMayHaveLanded,
                                              "B1 @ EDDF: automatic re-light refused (HTTP 403: conflict)"}));
  EXPECT_FALSE(Bar("B1").on);
}

// The first clear is held at the service and told not confirmed; the
// controller clears again, and that clear is held too. Another device puts
// the bar out meanwhile: the status shows what the second clear asked for,
// but the first may have made it as well. The second clear's request then
// ends without an answer: nothing is reverted (the bar is out, as asked),
// and the log says what is known, not that the clear was applied.
TEST_F(LateClearEndToEnd, AClearSettledByAStatusAnOlderClearMayHaveMadeIsLoggedAsWhatIsKnown) {
  ASSERT_NO_FATAL_FAILURE(ClearToldNotConfirmed(/*dropped=*/false, 45));
  service_.addFault(
      {{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"delayMs", 120000}, {"drop", true}});
  Click("B1");
  ASSERT_TRUE(WaitFor([&] { return StatusPosts().size() == 2; })) << "the second clear never reached the service";
  ASSERT_NO_FATAL_FAILURE(SwitchedOffByAnotherDevice());
  ASSERT_TRUE(WaitForLog("settled EDDF/B1 -> OFF")) << "the lane never showed the bar out";
  service_.releaseDelays();
  ASSERT_TRUE(WaitFor([&] { return LogLines("status POST EDDF/B1").size() == 2; }));
  EXPECT_EQ(LogLines("status POST EDDF/B1"),
            (std::vector<std::string>{"status POST EDDF/B1 -> OFF FAILED (http 0) no answer",
                                      "status POST EDDF/B1 -> OFF no answer (http 0) - the status read had shown OFF "
                                      "meanwhile, which an earlier unanswered OFF may have made"}));
  AdvanceClockForTest(9 * kSecond);
  Tick();
  EXPECT_FALSE(Bar("B1").on);
  EXPECT_EQ(Chat(), std::vector<std::string>{kNotConfirmed});
}

// Without a poll lane the worker applies the status it read to its pass's
// copies and installs them at the pass's end; the host timer runs in between
// (here while the pass's claims read is held). The re-light of a late clear
// is armed against the status as installed, not used up against the record
// as it was before.
TEST_F(BarClickEndToEnd, ALateClearsRelightIsArmedAgainstTheInstalledStatusWithoutAPollLane) {
  ASSERT_NO_FATAL_FAILURE(ClearToldNotConfirmed(/*dropped=*/true, 10));
  // Every claims read of EDDF is held from here on; a pass waits at it.
  service_.addFault({{"method", "GET"}, {"path", "/api/claims/EDDF"}, {"count", 1000000}, {"delayMs", 120000}});
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<json> reads = service_.RequestsTo("GET", "/api/claims/EDDF", seq_);
    return !reads.empty() && reads.back()["status"] == 0;
  })) << "no claims read held";
  // The bar goes out while that pass waits, with B1 read lit; the next pass
  // reads it out and waits at its claims read in turn.
  ASSERT_NO_FATAL_FAILURE(SwitchedOffByAnotherDevice());
  const std::uint64_t released = service_.lastSeq();
  service_.releaseDelays();
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<json> statusReads = service_.RequestsTo("GET", "/api/status/EDDF", released);
    if (statusReads.empty()) return false;
    const std::vector<json> reads =
        service_.RequestsTo("GET", "/api/claims/EDDF", statusReads.front()["seq"].get<std::uint64_t>());
    return !reads.empty() && reads.back()["status"] == 0;
  })) << "no pass read the bar out and waited";
  // The clear's re-light would have been due by now.
  AdvanceClockForTest(2 * kSecond);
  Tick();
  EXPECT_TRUE(LogLines("auto re-ON").empty());

  service_.clearFaults();
  service_.releaseDelays();
  ASSERT_TRUE(WaitFor([] { return !Bar("B1").on; })) << "the pass never installed the bar out";
  const std::int64_t seen = SteadyNanoseconds();
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{kNotConfirmed, kMayHaveLanded}));
  MoveClockTo(seen + 10 * kSecond);
  ASSERT_NO_FATAL_FAILURE(RelitAndTold(1));
  EXPECT_TRUE(ServiceLightOn("B1"));
}

// The re-light of a clear falls due while the bar's airport is out of the
// active airports: it waits for the airport to come back with its bars, and
// lights the bar then.
TEST_F(BarClickEndToEnd, ARelightDueWhileItsAirportIsNotActiveLightsTheBarOnceItIsBack) {
  StartClaimed();
  Locked([] {
    autoMode = true;
    autoMode_time = 10;
    return 0;
  });
  Click("B1");
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));

  host_.airports[0].activeDep = false;
  plugin_->OnRunwaySetupChanged();
  ASSERT_TRUE(WaitFor([] { return Locked([] { return !HasBarsOf("EDDF"); }); })) << "EDDF's bars stayed";
  AdvanceClockForTest(11 * kSecond);
  Tick();
  EXPECT_TRUE(LogLines("auto re-ON").empty());

  host_.airports[0].activeDep = true;
  plugin_->OnRunwaySetupChanged();
  ASSERT_TRUE(WaitFor([] {
    return Locked([] {
      const auto claim = barClaims.find(MakeCompositeKey("EDDF", "25C"));
      return HasBarsOf("EDDF") && !IsLightStatusUnread("EDDF") && claim != barClaims.end() && claim->second;
    });
  })) << "EDDF never came back with its bars and claim";
  Tick();
  EXPECT_EQ(LogLines("auto re-ON"), std::vector<std::string>{"auto re-ON EDDF/B1"});
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> ON ok (http 200)")) << "the re-light never went out";
  EXPECT_TRUE(WaitFor([] { return Confirmed("B1", true); }));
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
