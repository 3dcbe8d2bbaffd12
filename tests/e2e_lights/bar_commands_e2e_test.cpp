// What a controller sees of a stop-bar switch: the command reaching the
// service, its acknowledgement, the service's refusals and the revert of a
// command nobody acknowledged, with linked bars moving as one.
#include <algorithm>

#include "lights_fixture.h"

namespace {

using nlohmann::json;

const Flags5 kFlashing = {true, true, false, true, false};

TEST_F(LightsEndToEnd, AnAcknowledgedSwitchStaysWithoutRevertOrChat) {
  Start();
  SwitchBar("B1");

  ASSERT_TRUE(WaitFor([&] { return !StatusPosts().empty(); })) << "no light command reached the service";
  const json post = StatusPosts().front();
  EXPECT_EQ(post["body"], R"({"id":"B1","on":false})");
  EXPECT_EQ(post["headers"]["authorization"], "Bearer T1");
  EXPECT_EQ(post["headers"]["content-type"], "application/json");
  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF ok (http 200)"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
  EXPECT_TRUE(Confirmed("B1", false));

  // Ten seconds of timer calls: the acknowledged entry expires silently.
  for (int second = 0; second < 10; ++second) {
    AdvanceClockForTest(kSecond);
    Tick();
  }
  EXPECT_TRUE(Chat().empty());
  EXPECT_TRUE(LogLines("status EDDF/B1").empty());
  EXPECT_FALSE(HasPending("B1"));
  EXPECT_FALSE(Bar("B1").on);
  EXPECT_EQ(StatusPosts().size(), 1u);
  EXPECT_EQ(service_.state()["airports"]["EDDF"]["lights"]["B1"], false);
}

TEST_F(LightsEndToEnd, AFailedPostIsRevertedAfterEightSecondsWithOneChatLine) {
  Start();
  service_.addFault({{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"status", 500}});
  SwitchBar("B1");
  const std::int64_t switchedAt = Pending("B1").time;

  ASSERT_TRUE(WaitForLog("status POST EDDF/B1 -> OFF FAILED (http 500)"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
  MoveClockTo(switchedAt + 8 * kSecond - kSecond / 20);
  Tick();
  // Real time runs on beside the moves: only a timer call that surely came
  // within the 8 s can show that nothing is reverted early.
  if (SteadyNanoseconds() <= switchedAt + 8 * kSecond) {
    EXPECT_TRUE(Chat().empty()) << "reverted before 8 s";
    EXPECT_FALSE(Bar("B1").on);
  }

  // The first timer call after the 8 s reverts.
  MoveClockTo(switchedAt + 8 * kSecond + 1'000'000);
  Tick();
  EXPECT_EQ(LogLines("status EDDF/B1"),
            (std::vector<std::string>{"status EDDF/B1 -> OFF not acknowledged in 8 s, reverted"}));
  ASSERT_EQ(Chat(), (std::vector<std::string>{"B1 @ EDDF: not applied - server error"}));
  EXPECT_EQ(FlagsOf(host_.chat[0]), kFlashing);
  EXPECT_EQ(host_.chat[0].handler, "Varnoke");
  EXPECT_TRUE(Bar("B1").on);

  AdvanceClockForTest(kSecond);
  Tick();
  EXPECT_EQ(Chat().size(), 1u);
  EXPECT_EQ(StatusPosts().size(), 1u);
}

// The service refuses the command: the bar goes back to what the service
// shows at once, with the reason in the log and, where it concerns the
// controller, in the chat. Before each switch the bar shows what the
// service has (an out-of-service bar is off and marked INOP), and so it does
// after the refusal, whatever the service's light status says in between.
TEST_F(LightsEndToEnd, RefusedCommandsGoBackAsTheServiceHasThem) {
  struct Case {
    const char* name;
    json fault;          // null: the service's own rule refuses
    json act;            // what the service is told before the switch
    json undo;           // and after it
    const char* chat;    // "" none
    const char* refusal;
    const char* post;    // the failed post's log line
    bool on;             // before the switch and after the refusal
    bool inop;
  } cases[] = {
      {"another controller holds the runway", nullptr,
       {{"action", "claim"}, {"icao", "EDDF"}, {"runway", "25C"}, {"callsign", "EDDF_N_TWR"}},
       {{"action", "release"}, {"icao", "EDDF"}, {"runway", "25C"}}, "B1 @ EDDF: runway not claimed",
       "status 403 EDDF/B1 -> reverted (runway not claimed)", "status POST EDDF/B1 -> OFF FAILED (http 403)", true,
       false},
      {"out of service", {{"status", 409}, {"body", "{}"}},
       {{"action", "inop"}, {"icao", "EDDF"}, {"id", "B1"}, {"on", true}},
       {{"action", "inop"}, {"icao", "EDDF"}, {"id", "B1"}, {"on", false}},
       "B1 @ EDDF: out of service (INOP) - not available", "status 409 (INOP) EDDF/B1 -> reverted",
       "status POST EDDF/B1 -> ON FAILED (http 409)", false, true},
  };
  Start();
  std::vector<std::string> posts;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.act.is_null()) service_.act(c.act);
    ASSERT_TRUE(WaitFor([&] {
      const StopBar bar = Bar("B1");
      return bar.on == c.on && bar.inop == c.inop;
    }));
    Tick();
    host_.chat.clear();
    if (!c.fault.is_null()) {
      json rule = c.fault;
      rule.update({{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}});
      service_.addFault(rule);
    }
    SwitchBar("B1");
    ASSERT_TRUE(WaitForLog(c.refusal));
    ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
    // The post's own line follows the refusal's; a refusal may end the
    // entry before it is written.
    ASSERT_TRUE(WaitForLog(c.post));
    Tick();
    if (*c.chat) {
      ASSERT_EQ(Chat(), (std::vector<std::string>{c.chat}));
      EXPECT_EQ(FlagsOf(host_.chat[0]), kFlashing);
    } else {
      EXPECT_TRUE(Chat().empty());
    }
    EXPECT_FALSE(HasPending("B1"));
    EXPECT_EQ(Bar("B1").on, c.on);
    EXPECT_EQ(Bar("B1").inop, c.inop);
    Locked([&] { EXPECT_EQ(inopKeys.count(MakeCompositeKey("EDDF", "B1")), c.inop ? 1u : 0u); });
    posts.push_back(c.post);

    // Nothing is left for the 8 s revert to say.
    AdvanceClockForTest(9 * kSecond);
    Tick();
    EXPECT_EQ(Chat().size(), *c.chat ? 1u : 0u);
    EXPECT_EQ(Bar("B1").on, c.on);
    EXPECT_EQ(Bar("B1").inop, c.inop);
    if (!c.undo.is_null()) service_.act(c.undo);
  }
  std::vector<std::string> failed;
  for (const std::string& line : LogLines("status POST EDDF/B1 -> ")) {
    if (line.find("FAILED") != std::string::npos) failed.push_back(line);
  }
  EXPECT_EQ(failed, posts);
}

TEST_F(LightsEndToEnd, ALinkedPairSwitchesAndIsAcknowledgedTogether) {
  Start();
  SwitchBar("B3");
  EXPECT_FALSE(Bar("B4").on);
  ASSERT_TRUE(WaitForLog("status POST EDDF/B3 -> OFF ok (http 200)"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B3") && SendEnded("B4"); }));
  // One command carries the group; the service switches the partner itself.
  ASSERT_EQ(StatusPosts().size(), 1u);
  EXPECT_EQ(StatusPosts()[0]["body"], R"({"id":"B3","on":false})");
  EXPECT_TRUE(Confirmed("B3", false));
  EXPECT_TRUE(Confirmed("B4", false));
  EXPECT_EQ(service_.state()["airports"]["EDDF"]["lights"]["B4"], false);

  AdvanceClockForTest(10 * kSecond);
  Tick();
  EXPECT_TRUE(Chat().empty());
  EXPECT_FALSE(Bar("B3").on);
  EXPECT_FALSE(Bar("B4").on);
}

TEST_F(LightsEndToEnd, ALinkedPairIsRevertedTogether) {
  Start();
  // Refused: both go back at once and the log names the partner.
  service_.act({{"action", "claim"}, {"icao", "EDDF"}, {"runway", "18"}, {"callsign", "EDDF_N_TWR"}});
  SwitchBar("B3");
  ASSERT_TRUE(WaitForLog("status 403 EDDF/B3 -> reverted (runway not claimed) (linked: B4 reverted with it)"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B3"); }));
  EXPECT_TRUE(Bar("B3").on);
  EXPECT_TRUE(Bar("B4").on);
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{"B3 @ EDDF: runway not claimed"}));
  service_.act({{"action", "release"}, {"icao", "EDDF"}, {"runway", "18"}});
  host_.chat.clear();

  // Not answered: both are reverted after 8 s; only the switched bar is
  // reported.
  service_.addFault({{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"status", 503}});
  SwitchBar("B3");
  // Each entry takes the clock on its own: the partner's may be the later
  // one by as long as the click's thread was held up between them.
  const std::int64_t switchedAt = std::max(Pending("B3").time, Pending("B4").time);
  ASSERT_TRUE(WaitForLog("status POST EDDF/B3 -> OFF FAILED (http 503)"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B3") && SendEnded("B4"); }));
  MoveClockTo(switchedAt + 8 * kSecond + 1'000'000);
  Tick();
  EXPECT_EQ(LogLines("status EDDF/"),
            (std::vector<std::string>{"status EDDF/B3 -> OFF not acknowledged in 8 s, reverted",
                                      "status EDDF/B4 -> OFF not acknowledged in 8 s, reverted (linked partner)"}));
  EXPECT_EQ(Chat(), (std::vector<std::string>{"B3 @ EDDF: not applied - server error"}));
  EXPECT_TRUE(Bar("B3").on);
  EXPECT_TRUE(Bar("B4").on);
}

TEST_F(LightsEndToEnd, APartnerTheServiceLeftUnchangedIsResetAtOnce) {
  Start();
  // The partner goes out of service after the plug-in's last light-status
  // and map reads, and no later read may tell it (the plug-in would then
  // leave it out of the switch, or mark it INOP and dark once the reset is
  // done): every read of either from here on fails and changes nothing. Once
  // a failed read of each is logged, no read that could still see the new
  // state is under way (the worker reads one at a time).
  const std::uint64_t faultedAfter = service_.lastSeq();
  for (const char* path : {"/api/status/EDDF", "/api/holds/EDDF"}) {
    service_.addFault({{"method", "GET"}, {"path", path}, {"count", 1000}, {"status", 500}});
  }
  for (const char* path : {"/api/status/EDDF", "/api/holds/EDDF"}) {
    ASSERT_TRUE(WaitFor([&] {
      for (const json& read : service_.RequestsTo("GET", path, faultedAfter)) {
        if (read["status"] == 500) return true;
      }
      return false;
    })) << path;
  }
  // The service keeps an out-of-service partner as it is.
  service_.act({{"action", "inop"}, {"icao", "EDDF"}, {"id", "B4"}, {"on", true}});
  SwitchBar("B3");
  ASSERT_TRUE(WaitForLog("status linked EDDF/B4 -> left unchanged by the server (skipped), reverted"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B3"); }));
  EXPECT_FALSE(Bar("B3").on);
  EXPECT_TRUE(Bar("B4").on);
  EXPECT_TRUE(Bar("B4").serverOn);
  EXPECT_FALSE(HasPending("B4"));
  EXPECT_TRUE(Pending("B3").acknowledged);
}

}  // namespace
