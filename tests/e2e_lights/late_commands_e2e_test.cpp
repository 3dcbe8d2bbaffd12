// A bar switched again while the service sits on its previous command. The
// service holds the first command (a fault delay the test ends itself), so
// every order below is made by the test, not by timing: the controller's
// last switch must stand, or the controller must be told.
#include <gmock/gmock.h>

#include "lights_fixture.h"

namespace {

using nlohmann::json;

class LateCommands : public LightsEndToEnd {
 protected:
  LateCommands() : LightsEndToEnd(LightsDataDir(), /*pollLanes=*/true) {}

  // B1 switched off, its command held at the service until released.
  void SwitchOffHeld() {
    service_.addFault({{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"delayMs", 120000}});
    const std::uint64_t since = service_.lastSeq();
    SwitchBar("B1");
    // The POST itself: status reads go to the same path with GET.
    ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("POST", "/api/status/EDDF", since).empty(); }))
        << "the switch never reached the service";
  }

  // The service's own state of a light.
  bool ServiceLightOn(const std::string& id) const {
    const json state = service_.state();
    return state["airports"]["EDDF"]["lights"].value(id, false);
  }

  bool LogHas(const std::string& prefix) const { return !LogLines(prefix).empty(); }
};

TEST_F(LateCommands, ASwitchBackWhileTheFirstIsUnansweredIsSentAfterItAndStands) {
  Start();
  ASSERT_TRUE(ServiceLightOn("B1"));
  SwitchOffHeld();
  SwitchBar("B1");  // on again, while the off is unanswered
  // Another light changes meanwhile: the lane brings a status that still
  // shows B1 on, from before the held off.
  service_.act({{"action", "light"}, {"icao", "EDDF"}, {"id", "B2"}, {"on", false}});
  ASSERT_TRUE(WaitFor([&] { return LogHas("settled EDDF/B1") || LogHas("not settled EDDF/B1"); }))
      << "no status applied while the off was held";
  service_.releaseDelays();

  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> ON ok (http 200)")) << "the switch back was never sent";
  EXPECT_EQ(LogLines("status POST EDDF/B1"),
            (std::vector<std::string>{"status POST EDDF/B1 -> OFF ok (http 200)", "status POST EDDF/B1 -> ON ok (http 200)"}));
  std::vector<std::string> bodies;
  for (const json& post : StatusPosts()) bodies.push_back(post["body"]);
  EXPECT_EQ(bodies, (std::vector<std::string>{R"({"id":"B1","on":false})", R"({"id":"B1","on":true})"}));
  EXPECT_TRUE(ServiceLightOn("B1")) << "the last switch did not stand";
  EXPECT_TRUE(WaitFor([] { return Confirmed("B1", true); }));
  Tick();
  EXPECT_TRUE(Chat().empty()) << ::testing::PrintToString(Chat());
}

// The first command's answer never comes (the client gives up), the switch
// back goes out and the service confirms it; then the service applies the
// first one after all. The controller hears it once, naming the bar and when
// the earlier command went out (as what may have landed: the status names no
// author), and the screen shows what the service has; nothing is sent on the
// controller's behalf.
TEST_F(LateCommands, AnOlderCommandThatLandsAfterTheConfirmedNewerOneIsToldOnce) {
  Start();
  SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, 1500);
  SwitchOffHeld();
  SwitchBar("B1");
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF FAILED (http 0) no answer"));
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> ON ok (http 200)")) << "the switch back was not sent";
  service_.releaseDelays();
  ASSERT_TRUE(WaitFor([&] { return !ServiceLightOn("B1"); })) << "the held off never landed";
  ASSERT_TRUE(WaitFor([] { return !Bar("B1").on && !HasPending("B1"); })) << "the screen does not show the service's state";
  Tick();
  // Named with when the earlier command went out.
  const auto told = ::testing::ElementsAre(::testing::MatchesRegex(
      "B1 @ EDDF: OFF at the service now - your clear of [0-9][0-9]:[0-9][0-9]:[0-9][0-9] may have landed after your "
      "later switch"));
  EXPECT_THAT(Chat(), told);
  // Said once, also when the lane brings the same state again.
  service_.act({{"action", "light"}, {"icao", "EDDF"}, {"id", "B2"}, {"on", false}});
  ASSERT_TRUE(WaitFor([] { return !Bar("B2").on; })) << "the lane brought no further status";
  Tick();
  EXPECT_EQ(LogLines("status EDDF/B1 -> OFF: an earlier command").size(), 1u);
  EXPECT_THAT(Chat(), told);
  EXPECT_EQ(StatusPosts().size(), 2u) << "sent again";
}

// The service takes the command and its lane's status shows it while the
// answer still comes in, a byte at a time; the connection then drops with
// the answer cut short. The command took: it is booked as applied, with the
// reason its answer tells nothing, and nothing is reverted or told.
TEST_F(LateCommands, ACommandTheStatusSettledWhoseAnswerIsCutShortIsBookedAsApplied) {
  Start();
  service_.addFault({{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"trickleMs", 120000}});
  SwitchBar("B1");
  ASSERT_TRUE(WaitForLog("settled EDDF/B1 -> OFF")) << "the lane never showed the clear";
  service_.dropConnections();
  const std::uint64_t dropped = service_.lastSeq();
  ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
  ASSERT_TRUE(WaitFor([&] { return !LogLines("status POST EDDF/B1").empty(); }));
  EXPECT_EQ(LogLines("status POST EDDF/B1"),
            std::vector<std::string>{
                "status POST EDDF/B1 -> OFF applied (http 200) unreadable answer - the status read had shown it applied"});
  // The drop may have cut the lane's held read too, and a lane that fails is
  // told after 5 s: the clock moves only once a read begun after the drop
  // was answered and applied.
  ASSERT_TRUE(service_.WaitForRequests("/api/es/poll/EDDF", 1, dropped, 200)) << "the lane never read again";
  ASSERT_TRUE(WaitFor([] {
    return Locked([] { return lightStatusStamps.count("EDDF") > 0 && !lightStatusCache.notices.count("EDDF"); });
  })) << "the lane's read after the drop was never applied";
  AdvanceClockForTest(9 * kSecond);
  Tick();
  EXPECT_FALSE(Bar("B1").on);
  EXPECT_TRUE(Chat().empty()) << ::testing::PrintToString(Chat());
  EXPECT_TRUE(LogLines("status EDDF/B1").empty()) << "reverted";
}

// The click's command left from the click's own thread, and the light lane
// sleeps until its answer: unloading then must not wait for the held answer.
TEST_F(LateCommands, UnloadingWhileTheClicksCommandWaitsForItsAnswerEndsAtOnce) {
  Start();
  SwitchOffHeld();
  const std::int64_t before = SteadyNanoseconds();
  StopPlugin();
  // The service holds the answer for two minutes; only the unload's abort
  // ends the wait before it.
  EXPECT_LT(SteadyNanoseconds() - before, 60 * kSecond);
}

}  // namespace
