// Light commands against a service that answers badly: no answer (the POST
// is never sent twice, and the controller hears the command is not
// confirmed), an error status, a 2xx nobody can read, a refused token, and
// error texts made to flood the chat or forge a log line.
#include "lights_fixture.h"

#include <algorithm>

#include "platform/http/http_timeouts.h"
#include "platform/http/tls_refusal.h"
#include "service/worker.h"
#include "state/token_auth_state.h"

namespace {

using nlohmann::json;

class HostileCommands : public LightsEndToEnd {
 protected:
  std::size_t CountLog(const std::string& line) const {
    const std::vector<std::string> lines = LogLines(line);
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
  }

  // Switches B1 (on to off) against `fault`, waits for the post's end and
  // its log line, then for the 8 s revert; returns the chat lines of it.
  std::vector<std::string> SwitchAndRevert(const json& fault, const std::string& postLine) {
    json rule = fault;
    rule.update({{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}});
    service_.addFault(rule);
    const std::size_t logged = CountLog(postLine);
    SwitchBar("B1");
    const std::int64_t switchedAt = Pending("B1").time;
    EXPECT_TRUE(WaitFor([&] { return CountLog(postLine) > logged; })) << postLine;
    EXPECT_TRUE(WaitFor([] { return SendEnded("B1"); }));
    EXPECT_FALSE(Bar("B1").on) << "shown as switched until the 8 s are over";
    MoveClockTo(switchedAt + 8 * kSecond + 1'000'000);
    Tick();
    EXPECT_TRUE(Bar("B1").on) << "not reverted";
    return Chat();
  }
};

}  // namespace

// A command whose answer never came went out once only: a repeat could be
// applied after the controller's next click. The controller hears that it
// is not confirmed (the service may have it), not that the server is away.
TEST_F(HostileCommands, AnUnansweredCommandIsSentOnceAndReportedNotConfirmed) {
  struct Case {
    const char* name;
    json fault;
    bool appliedLate;  // the service applies it after the plug-in gave up
  } cases[] = {
      {"connection dropped", {{"drop", true}}, false},
      {"answer too late", {{"delayMs", 5000}}, true},
  };
  Start();
  SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, 1500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t since = service_.lastSeq();
    host_.chat.clear();
    // The short receive time-out holds for the worker's reads too: on a busy
    // machine one may time out and bring a connection notice, which says
    // nothing of the command.
    std::vector<std::string> aboutB1 = SwitchAndRevert(c.fault, "status POST EDDF/B1 -> OFF FAILED (http 0) no answer");
    std::erase_if(aboutB1, [](const std::string& line) { return line.rfind("B1 @ ", 0) != 0; });
    EXPECT_EQ(aboutB1, std::vector<std::string>{"B1 @ EDDF: not confirmed - no answer from the server"});
    ASSERT_EQ(service_.RequestsTo("POST", "/api/status/EDDF", since).size(), 1u) << "sent again";
    if (c.appliedLate) {
      ASSERT_TRUE(WaitFor([&] { return service_.RequestsTo("POST", "/api/status/EDDF", since)[0]["status"] == 200; }));
    }
    // Back to B1 on at the service; the light status brings the bar along.
    service_.act({{"action", "light"}, {"icao", "EDDF"}, {"id", "B1"}, {"on", true}});
    ASSERT_TRUE(WaitFor([] { return Bar("B1").on && !HasPending("B1"); }));
  }
}

// A 2xx whose body is no JSON says nothing about the light (one cut short is
// a failed read in the HTTPS layer, and takes the same way here);
// an error status, or a 2xx whose echo shows the bar unchanged, is no
// unreachable server. Each is reverted after 8 s with its own words.
TEST_F(HostileCommands, FailedAnswersAreRevertedWithTheirReason) {
  struct Case {
    const char* name;
    json fault;
    const char* post;
    const char* chat;
  } cases[] = {
      {"2xx not JSON", {{"status", 200}, {"body", "<html>ok</html>"}},
       "status POST EDDF/B1 -> OFF FAILED (http 200) unreadable answer",
       "B1 @ EDDF: not applied - unreadable answer from the server"},
      {"503", {{"status", 503}, {"body", "{}"}}, "status POST EDDF/B1 -> OFF FAILED (http 503)",
       "B1 @ EDDF: not applied - server error"},
      // The service took the request but its echo shows the bar as it was.
      {"2xx not served", {{"status", 200}, {"body", R"({"B1":true})"}}, "status POST EDDF/B1 -> OFF ok (http 200)",
       "B1 @ EDDF: not applied - the server left it unchanged"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.chat.clear();
    EXPECT_EQ(SwitchAndRevert(c.fault, c.post), std::vector<std::string>{c.chat});
    EXPECT_FALSE(HasPending("B1"));
  }
}

// A 401 on a light command counts against the token like any other refusal,
// and the controller hears why the bar went back.
TEST_F(HostileCommands, ARefusedTokenRevertsTheBarWithAReasonAndCounts) {
  Start();
  ASSERT_TRUE(WaitFor([] { return Locked([] { return tokenAuth.authState; }) == 1; }));
  const std::uint64_t attemptsBefore = Locked([] { return tokenAuth.lastAttempt; });
  service_.addFault({{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"status", 401},
                     {"body", "{}"}});
  SwitchBar("B1");
  ASSERT_TRUE(WaitForLog("status 401 EDDF/B1 -> reverted"));
  ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
  Tick();
  EXPECT_TRUE(Bar("B1").on);
  EXPECT_FALSE(HasPending("B1"));
  // The refusal rejected the token and settled every answer up to it. A
  // request the worker sent after it may have been answered since and
  // accepted the token again, so the state itself is not looked at.
  EXPECT_GT(Locked([] { return tokenAuth.settledAttempt; }), attemptsBefore);
  const std::vector<std::string> chat = Chat();
  EXPECT_NE(std::find(chat.begin(), chat.end(), "B1 @ EDDF: not applied - the server refused the token"),
            chat.end());
}

// An error text from the service is stripped of control bytes and capped
// before the chat and the log see it: no flood, no forged log line.
TEST_F(HostileCommands, ServiceTextCannotFloodTheChatOrForgeALogLine) {
  Start();
  // A log line of its own, with a time stamp, if the line break got through.
  const std::string forged = "2026-01-01 00:00:00.000  FORGED";
  const std::string error = "refused\r\n" + forged + "\x1b[5m" + std::string(3000, 'x');
  service_.addFault({{"method", "POST"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"status", 403},
                     {"body", json{{"error", error}}.dump()}});
  SwitchBar("B1");
  ASSERT_TRUE(WaitFor([] { return SendEnded("B1"); }));
  ASSERT_TRUE(WaitFor([&] { return !LogLines("status 403 EDDF/B1").empty(); }));
  Tick();
  const std::vector<std::string> chat = Chat();
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].rfind("B1 @ EDDF: refused" + forged + "[5mxxx", 0), 0u) << chat[0];
  EXPECT_LE(chat[0].size(), std::string("B1 @ EDDF: ").size() + 160);
  EXPECT_EQ(chat[0].substr(chat[0].size() - 3), "...");
  const std::string logLine = LogLines("status 403 EDDF/B1")[0];
  EXPECT_LE(logLine.size(), 250u);
  for (const std::string& text : {chat[0], logLine}) {
    for (const char ch : text) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << text;
  }
  const std::string log = ReadFileOrEmpty(log_.folder().File("varnoke.log"));
  EXPECT_EQ(log.find("\n" + forged), std::string::npos);
  EXPECT_EQ(log.find("\r"), std::string::npos);
}

namespace {

// Every request stalled: the worker's pass sits in one time-out after the
// other, but the controller hears the connection is lost as soon as nothing
// has answered for 10 s, not when the pass ends; and once the service
// answers again, the end of the pass says it is back, without a second loss.
TEST_F(HostileCommands, AStalledServiceIsToldLostBeforeThePassEnds) {
  constexpr std::int64_t kHour = 3600 * kSecond;
  Start();
  ASSERT_TRUE(WaitFor([] { return serverReachable.load(); }));
  // Between two passes, the faults go in: the first request of the next pass
  // (the lead-on tuning, due again after hours) finds its connection cut,
  // every later one is held.
  SleepInSlicesOf(kHour);
  service_.addFault({{"method", "GET"}, {"path", "/api/es/leadparams"}, {"count", 2}, {"drop", true}});
  service_.addFault({{"method", ""}, {"path", "/api/*"}, {"count", 1000000}, {"delayMs", 120000}});
  const std::uint64_t since = service_.lastSeq();
  AdvanceClockForTest(7 * kHour);
  WakeServiceWorker();
  ASSERT_TRUE(service_.WaitForRequests("/api/es/config", 1, since, 0)) << "the configuration read is not held";
  AdvanceClockForTest(11 * kSecond);
  host_.chat.clear();
  Tick();
  const std::string lost = "Connection to the server lost - your stop bars are no longer syncing. Retrying...";
  EXPECT_EQ(Chat(), std::vector<std::string>{lost});
  EXPECT_FALSE(serverReachable.load());

  service_.clearFaults();
  service_.addFault({{"method", "GET"}, {"path", "/api/es/poll/*"}, {"count", 1000000}, {"status", 404}});
  service_.releaseDelays();
  ASSERT_TRUE(WaitFor([] { return serverReachable.load(); })) << "the pass never reached the service again";
  Tick();
  EXPECT_EQ(Chat(), (std::vector<std::string>{lost, "Reconnected to the server."}));
}

}  // namespace

namespace {

// A service whose certificate the plug-in cannot trust: the controller hears
// it once, the log says why, and the plug-in does not hammer it with
// handshakes.
TEST_F(HostileCommands, ARefusedCertificateIsToldOnceAndNotRetriedAtOnce) {
  ResetTlsRefusalsForTest();
  const LocalService other;
  {
    // The trust of another service: set before any thread of the plug-in
    // reads it, given back after they ended.
    const ScopedServiceRoute wrongTrust(service_.connectTo(), other.caFile());
    Start({.waitForVersionNotice = false, .waitForMap = false});
    const std::string told = "the service's certificate was refused - Varnoke cannot connect securely and keeps trying";
    ASSERT_TRUE(WaitFor([&] {
      Tick();
      const std::vector<std::string> chat = Chat();
      return std::find(chat.begin(), chat.end(), told) != chat.end();
    }));
    ASSERT_TRUE(WaitFor([&] { return !LogLines("HTTPS: the service's certificate was refused").empty(); }));
    Tick(3);
    const std::vector<std::string> chat = Chat();
    EXPECT_EQ(std::count(chat.begin(), chat.end(), told), 1);
    EXPECT_EQ(LogLines("HTTPS: the service's certificate was refused").size(), 1u);
    EXPECT_TRUE(service_.requests().empty()) << "a request went out without trust";
    StopPlugin();
  }
  ResetTlsRefusalsForTest();
}

}  // namespace
