// Where the plain road would go wrong: a refused command without a stamp, the
// sign-in prompt without a token, the queues while no token is set, a command
// that waited for a token in vain, and a token changed between two passes.
#include <algorithm>

#include "lights_fixture.h"
#include "service/worker.h"

namespace {

using nlohmann::json;

const char* const kPrompt =
    "no token yet - opening Varnoke in your browser; sign in with VATSIM and approve, and the token comes back on "
    "its own";

int PromptCount(const std::vector<std::string>& chat) {
  int count = 0;
  for (const std::string& text : chat) count += text == kPrompt;
  return count;
}

TEST_F(LightsEndToEnd, ARefusedCommandWithoutAStampShowsTheServiceState) {
  Start();
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"callsign", "EDDF_N_TWR"}});
  const std::uint64_t before = Locked([] {
    HeldBar("B1").on = false;
    QueueBarCommand("EDDF", "B1", false, 0, {});
    return changeCounter;
  });
  ASSERT_TRUE(WaitForLog("status 403 EDDF/B1 -> reverted (runway not claimed)"));
  ASSERT_TRUE(WaitFor([] { return !HasPending("B1"); }));
  EXPECT_TRUE(Bar("B1").on);
  EXPECT_GT(Locked([] { return changeCounter; }), before);
}

TEST_F(LightsEndToEnd, WithoutATokenOnlyTheControllersOwnWorkAsksForIt) {
  Start({.token = "", .waitForVersionNotice = true});
  // The automation's documents and lead-off switches: no prompt, and the
  // lead-off queue does not pile up. Queued here without a wake-up of the
  // light lane, they go to it when the worker next looks, which the wake-up
  // of the worker asks for at once (an idle worker looks every few seconds).
  for (int i = 0; i < 5; ++i) {
    Locked([] {
      lightStatusOutbox.push_back({"EDDF", R"({"REL-R1":true})"});
      leadOffInhibitOutbox.push_back({"EDDF", R"({"on":true,"ids":["LO1"]})"});
      return 0;
    });
    WakeServiceWorker();
    ASSERT_TRUE(WaitFor([] { return Locked([] { return leadOffInhibitOutbox.empty(); }); }));
  }
  // Each pass takes the documents whole; they cannot pile up either.
  ASSERT_TRUE(WaitFor([] { return Locked([] { return lightStatusOutbox.empty(); }); }));
  Tick(2);
  EXPECT_EQ(PromptCount(Chat()), 0);

  // A switch by the controller asks once, however long it waits.
  SwitchBar("B1");
  ASSERT_TRUE(WaitFor([this] {
    Tick();
    return PromptCount(Chat()) == 1;
  }));
  SwitchBar("B2");
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass takes the automation's documents whole.
    Locked([] {
      lightStatusOutbox.push_back({"EDDF", R"({"REL-R1":false})"});
      return 0;
    });
    WakeServiceWorker();
    ASSERT_TRUE(WaitFor([] { return Locked([] { return lightStatusOutbox.empty(); }); }));
  }
  Tick(2);
  EXPECT_EQ(PromptCount(Chat()), 1);
  EXPECT_TRUE(StatusPosts().empty());
}

TEST_F(LightsEndToEnd, ACommandQueuedWithoutATokenGoesOutOnceOneIsSet) {
  Start({.token = "", .waitForVersionNotice = true});
  SwitchBar("B1");
  Locked([] { return SetToken("T2"); });
  WakePollThread();
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
  ASSERT_EQ(StatusPosts().size(), 1u);
  EXPECT_EQ(StatusPosts()[0]["headers"]["authorization"], "Bearer T2");
}

TEST_F(LightsEndToEnd, ACommandThatWaitedItsEightSecondsForATokenSaysNoTokenIsSet) {
  Start({.token = "", .waitForVersionNotice = true});
  // Without a token every pass of the worker takes the bars away (no map is
  // held): it sleeps an hour between passes here, so the bar is still there
  // to be put back when its command is reverted.
  SleepInSlicesOf(3600 * kSecond);
  SwitchBar("B1");
  // The light lane has seen it wait for a token.
  ASSERT_TRUE(WaitFor([] { return Pending("B1").sendFailure == kSendFailureNoToken; }));
  AdvanceClockForTest(9 * kSecond);
  Tick();
  const std::vector<std::string> chat = Chat();
  EXPECT_EQ(std::count(chat.begin(), chat.end(), "B1 @ EDDF: not applied - no token set"), 1)
      << ::testing::PrintToString(chat);
  EXPECT_FALSE(HasPending("B1"));
  EXPECT_TRUE(StatusPosts().empty());
}

TEST_F(LightsEndToEnd, CommandsFlushedAfterATokenChangeCarryTheNewToken) {
  Start();
  // Right after a pass read the light status, the command leaves with one of
  // that pass's own flushes or a slice's, before the next pass takes a
  // snapshot with the new token.
  const std::uint64_t seq = service_.lastSeq();
  ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("GET", "/api/status/EDDF", seq).empty(); }));
  Locked([] { return SetToken("T2"); });
  SwitchBar("B1");
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
  ASSERT_EQ(StatusPosts().size(), 1u);
  EXPECT_EQ(StatusPosts()[0]["headers"]["authorization"], "Bearer T2");
}

}  // namespace
