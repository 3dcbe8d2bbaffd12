// REL states the service did not take, through the real worker's light lane
// against the local service on KROC: each way a post can fail keeps the
// states, a newer decision made meanwhile replaces the older, the rest goes
// again after the back-off (or the service's Retry-After) and once only; the
// controller is told once per streak and when it ends. A new decision goes
// within 10 s whatever its kind's back-off. A light the service refuses on
// its own goes alone, and again each minute until the service takes it.
// States decided while no token is set go once one is, and a re-send
// streak whose lights are handed back then says it ended.
#include <gtest/gtest.h>

#include <functional>

#include "config/token.h"
#include "e2e_lights/lights_fixture.h"
#include "service/light_flush.h"
#include "service/light_records.h"
#include "state/served_lights.h"
#include "state/shared_state.h"

namespace light_delivery_e2e {

using nlohmann::json;

class LightDeliveryEndToEnd : public LightsEndToEnd {
 protected:
  LightDeliveryEndToEnd() : LightsEndToEnd(std::string(VARNOKE_SOURCE_DIR) + "/data/airports") {}

  void StartOnKroc(const std::string& token) {
    StartOptions options;
    options.token = token;
    options.airport = FakeAirport{"KROC", 43.1162225, -77.6706885, true, true, false};
    Start(options);
  }

  static void Queue(const std::string& body) {
    Locked([&] {
      QueueLightStatusPost("KROC", body);
      return 0;
    });
  }

  // Decides REL-A1 on and moves the clock past each back-off (1, 2, 4, 8,
  // 16 s, each up to a fifth longer) while the service fails it, until
  // `failures` (of the log) counts six: the back-off then lasts 50 to 60 s.
  void FailSixTimes(const std::function<std::size_t()>& failures) const {
    Queue(R"({"REL-A1":true})");
    ASSERT_TRUE(WaitFor([&] { return failures() >= 1; })) << service_.RequestTrail();
    while (failures() < 6) {
      const std::size_t before = failures();
      const double backOff = static_cast<double>(1 << (before - 1));
      AdvanceClockForTest(static_cast<std::int64_t>((backOff * 1.2 + 0.1) * 1e9));
      ASSERT_TRUE(WaitFor([&] { return failures() > before; })) << service_.RequestTrail();
    }
    ASSERT_EQ(failures(), 6u) << service_.RequestTrail();
  }

  // The service answers every post of REL-A1 as taken but never applies it.
  void AnswerRelA1WithoutApplyingIt() const {
    service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000},
                       {"bodyContains", "\"REL-A1\""}, {"status", 200}, {"body", json::object()}});
  }

  // How often REL-A1 went again once the service answered, the first post
  // (the decision) aside; -1 until then.
  int Resends() const {
    const std::vector<json> posts = Posts(0);
    return posts.empty() || posts.back()["status"] == 0 ? -1 : static_cast<int>(posts.size()) - 1;
  }

  // Queues the document and waits until the lane has decided it: a flush
  // that ended after the one that took it.
  static void Decided(const std::string& body) {
    Queue(body);
    ASSERT_TRUE(WaitFor([] { return Locked([] { return lightStatusOutbox.empty(); }); }));
    const std::uint64_t flushes = LightFlushesForTest();
    WakeLightSender();
    ASSERT_TRUE(WaitFor([&] { return LightFlushesForTest() > flushes; })) << "the light lane does not look";
  }

  std::vector<json> Posts(std::uint64_t since) const { return service_.RequestsTo("POST", "/api/status/KROC", since); }

  // At least `posts` light-status posts came after `since`, the last one
  // answered.
  bool Settled(std::uint64_t since, std::size_t posts) const {
    return WaitFor([&] {
      const std::vector<json> sent = Posts(since);
      return sent.size() >= posts && sent.back()["status"] != 0;
    });
  }

  static json Body(const json& request) { return json::parse(request["body"].get<std::string>()); }

  int ChatCount(const std::string& text) const {
    const std::vector<std::string> chat = Chat();
    return static_cast<int>(std::count(chat.begin(), chat.end(), text));
  }

  size_t Failures() const { return LogLines("light status KROC: 1 state(s) not taken (HTTP 500)").size(); }

  // The service answers the next `faults` posts of entrances 500: REL-A1's
  // state fails, then fails again once its back-off is over, and the
  // controller is told.
  void TellAFailingEntrance(int faults) {
    service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", faults}, {"bodyContains", "\"REL-"},
                       {"status", 500}});
    Queue(R"({"REL-A1":true})");
    // A loaded machine can outlast a back-off in real time: more may come.
    ASSERT_TRUE(WaitFor([&] { return Failures() >= 1; })) << service_.RequestTrail();
    AdvanceClockForTest(2'000'000'000);
    ASSERT_TRUE(WaitFor([&] { return Failures() >= 2; })) << service_.RequestTrail();
    ASSERT_TRUE(WaitFor([&] {
      Tick();
      return ChatCount("runway entrance lights at KROC are not reaching the service (HTTP 500) - retrying") == 1;
    })) << ::testing::PrintToString(Chat());
  }
};

TEST_F(LightDeliveryEndToEnd, StatesNotTakenGoAgainWithTheNewerDecisionAndOnlyOnce) {
  StartOnKroc("T1");
  struct Case {
    const char* name;
    json fault;  // beside method, path, count and the hold
    std::string reason;
    // The service asked to wait: that wait and the back-off end once a read
    // of the airport's status is answered again. It asks for the longest
    // wait the lane honours, so that only the read can end it early.
    bool busy;
  } cases[] = {
      {"a server error", {{"status", 500}}, "HTTP 500", false},
      {"a page that is not the service's answer", {{"status", 200}, {"body", "<html>ok</html>"}},
       "HTTP 200, not the service's answer", false},
      {"no answer", {{"drop", true}}, "no answer", false},
      {"busy, asked to wait", {{"status", 503}, {"headers", {{"Retry-After", "10"}}}}, "HTTP 503", true},
  };
  std::size_t streaks = 0;
  int toldBefore = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t since = service_.lastSeq();
    json rule = c.fault;
    rule["method"] = "POST";
    rule["path"] = "/api/status/KROC";
    rule["count"] = 1;
    rule["delayMs"] = 120000;
    service_.addFault(rule);
    Queue(R"({"REL-A1":true,"REL-N":true})");
    // The POST itself, held: the worker reads the same path with GET.
    ASSERT_TRUE(WaitFor([&] { return !Posts(since).empty(); })) << service_.RequestTrail();
    // Decided while the first post waits for its answer.
    Queue(R"({"REL-A1":false})");
    const double released = service_.Call("GET", "/_test/clock").Json()["t"].get<double>();
    service_.releaseDelays();

    ASSERT_TRUE(WaitFor([&] {
      const std::vector<json> posts = Posts(since);
      return posts.size() >= 2 && posts[1]["status"] != 0;
    })) << service_.RequestTrail();
    // Taken: nothing goes twice, whatever the passes.
    WaitForPasses(2, "KROC");
    const std::vector<json> posts = Posts(since);
    ASSERT_EQ(posts.size(), 2u) << service_.RequestTrail();
    EXPECT_EQ(Body(posts[1]), json({{"REL-A1", false}, {"REL-N", true}}));
    EXPECT_EQ(posts[1]["status"], 200);
    if (c.busy) {
      bool readAnswered = false;
      for (const json& read : service_.RequestsTo("GET", "/api/status/KROC", posts[0]["seq"].get<std::uint64_t>())) {
        const double t = read["t"].get<double>();
        readAnswered = readAnswered || (t >= released && t <= posts[1]["t"].get<double>() && read["status"] == 200);
      }
      EXPECT_TRUE(readAnswered) << service_.RequestTrail();
      EXPECT_EQ(LogLines("light status KROC: the service answers again - its wait is over").size(), 1u);
    } else {
      EXPECT_GE(posts[1]["t"].get<double>() - released, 1.0) << ::testing::PrintToString(LogLines("light status KROC"));
    }
    const json lights = service_.state()["airports"]["KROC"]["lights"];
    EXPECT_EQ(lights.value("REL-A1", true), false);
    EXPECT_EQ(lights.value("REL-N", false), true);

    EXPECT_EQ(LogLines("light status KROC: 2 state(s) not taken (" + c.reason + ") - retrying in ").size(), 1u);
    // Mended by the next send: the controller hears of it only when that
    // send came 3 s or more after the failure (a slow machine), and then of
    // its end too.
    ++streaks;
    ASSERT_TRUE(WaitFor([&] { return LogLines("light status KROC: taken again after 1 failure(s)").size() == streaks; }))
        << ::testing::PrintToString(LogLines("light status KROC"));
    Tick();
    const int told =
        ChatCount("runway entrance lights at KROC are not reaching the service (" + c.reason + ") - retrying");
    EXPECT_EQ(ChatCount("runway entrance lights at KROC reach the service again"), toldBefore + told);
    if (posts[1]["t"].get<double>() - released < 2.5) EXPECT_EQ(told, 0);
    toldBefore += told;
  }
  EXPECT_EQ(LogLines("light status KROC: taken again after 1 failure(s)").size(), 4u);
}

// The entrances keep failing while a lead-on line's state is taken: that
// ends no streak of the entrances, whose controller is told they reach the
// service again only once they do.
TEST_F(LightDeliveryEndToEnd, AStreakEndsOnlyWhenTheLightsThatFailedAreTaken) {
  StartOnKroc("T1");
  ASSERT_NO_FATAL_FAILURE(TellAFailingEntrance(3));

  // A lead-on line's state is taken, then the entrance fails a third time.
  const std::uint64_t since = service_.lastSeq();
  Locked([] {
    AdvanceClockForTest(5'000'000'000);
    QueueLightStatusPost("KROC", R"({"LEAD-A-04-04":false})");
    return 0;
  });
  ASSERT_TRUE(WaitFor([&] { return Failures() == 3; })) << service_.RequestTrail();
  const std::vector<json> posts = Posts(since);
  ASSERT_EQ(posts.size(), 2u) << service_.RequestTrail();
  EXPECT_EQ(Body(posts[0]), json({{"LEAD-A-04-04", false}}));
  EXPECT_EQ(posts[0]["status"], 200);
  Tick();
  EXPECT_EQ(ChatCount("runway entrance lights at KROC reach the service again"), 0) << ::testing::PrintToString(Chat());
  EXPECT_EQ(ChatCount("lead-on lights at KROC reach the service again"), 0);

  // The entrance taken at last: now the streak ends.
  AdvanceClockForTest(10'000'000'000);
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return ChatCount("runway entrance lights at KROC reach the service again") == 1;
  })) << ::testing::PrintToString(Chat()) << service_.RequestTrail();
  EXPECT_EQ(service_.state()["airports"]["KROC"]["lights"].value("REL-A1", false), true);
}

// A service that sheds its write load answers every post busy with a short
// Retry-After: a read of the airport's status answered meanwhile ends that
// wait, never the back-off of the failures, so the entrance is not posted
// once per read.
TEST_F(LightDeliveryEndToEnd, AnAnsweredReadEndsTheServicesWaitButNotTheBackOff) {
  StartOnKroc("T1");
  service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 6}, {"bodyContains", "\"REL-"},
                     {"status", 503}, {"headers", {{"Retry-After", "1"}}}});
  const auto failures = [&] { return LogLines("light status KROC: 1 state(s) not taken (HTTP 503)").size(); };
  ASSERT_NO_FATAL_FAILURE(FailSixTimes(failures));
  // The back-off now lasts 50 to 60 s; the reads answered after the last
  // failure end the service's second only.
  std::vector<json> posts = Posts(0);
  ASSERT_EQ(posts.size(), 6u) << service_.RequestTrail();
  const std::uint64_t lastFailure = posts.back()["seq"].get<std::uint64_t>();
  ASSERT_TRUE(WaitFor([&] {
    for (const json& read : service_.RequestsTo("GET", "/api/status/KROC", lastFailure))
      if (read["status"] == 200) return true;
    return false;
  })) << service_.RequestTrail();
  WaitForPasses(2, "KROC");
  const std::vector<std::string> lines = LogLines("light status KROC");
  EXPECT_EQ(lines.back(), "light status KROC: the service answers again - its wait is over")
      << ::testing::PrintToString(lines);
  posts = Posts(0);
  ASSERT_EQ(posts.size(), 6u) << service_.RequestTrail();

  AdvanceClockForTest(61'000'000'000);
  ASSERT_TRUE(WaitFor([&] { return !LogLines("light status KROC: taken again after 6 failure(s)").empty(); }))
      << service_.RequestTrail();
  posts = Posts(0);
  ASSERT_EQ(posts.size(), 7u) << service_.RequestTrail();
  EXPECT_EQ(posts[6]["status"], 200);
  EXPECT_EQ(Body(posts[6]), json({{"REL-A1", true}}));
}

// The service answers every post of REL-A1 as taken but never applies it:
// its status keeps the entrance dark. The entrance goes again after 1, 2, 4
// ... 32 s, then every minute for as long as it stays so, never sooner; the
// controller is told once, naming it, and once more when the service shows
// it lit; the log tells each step of the wait once, then at most every 10
// minutes.
TEST_F(LightDeliveryEndToEnd, ALightTheServiceKeepsShowingOtherwiseGoesAgainEveryMinuteAndIsToldOnce) {
  StartOnKroc("T1");
  AnswerRelA1WithoutApplyingIt();
  const std::string resent = "light status KROC: REL-A1 served OFF, decided ON - sent again";
  const std::string told =
      "runway entrance lights at KROC: the service keeps showing REL-A1 otherwise than decided - sending again";
  Queue(R"({"REL-A1":true})");
  // Shown dark by the next read: sent again at once, then after each wait.
  ASSERT_TRUE(WaitFor([&] { return Resends() >= 1; })) << service_.RequestTrail();
  const double waits[] = {1, 2, 4, 8, 16, 32, 60};
  while (Resends() < 8) {
    const int before = Resends();
    ASSERT_GE(before, 1);
    AdvanceClockForTest(static_cast<std::int64_t>(waits[before - 1] * 1e9));
    ASSERT_TRUE(WaitFor([&] { return Resends() > before; })) << service_.RequestTrail();
  }
  ASSERT_EQ(Resends(), 8) << service_.RequestTrail();
  EXPECT_EQ(LogLines(resent).size(), 7u) << ::testing::PrintToString(LogLines("light status KROC"));
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return ChatCount(told) == 1;
  })) << ::testing::PrintToString(Chat());

  // At the ceiling: half a minute later nothing goes, whatever the reads.
  AdvanceClockForTest(30'000'000'000);
  WaitForPasses(2, "KROC");
  EXPECT_EQ(Resends(), 8) << service_.RequestTrail();
  AdvanceClockForTest(30'000'000'000);
  ASSERT_TRUE(WaitFor([&] { return Resends() == 9; })) << service_.RequestTrail();
  // Ten minutes after its last line, the log tells it again.
  AdvanceClockForTest(540'000'000'000);
  ASSERT_TRUE(WaitFor([&] { return Resends() == 10; })) << service_.RequestTrail();
  ASSERT_TRUE(WaitFor([&] { return LogLines(resent).size() == 8u; }))
      << ::testing::PrintToString(LogLines("light status KROC"));
  EXPECT_NE(LogLines(resent).back().find("(10 times in a row, next wait 60 s)"), std::string::npos);
  Tick();
  EXPECT_EQ(ChatCount(told), 1) << ::testing::PrintToString(Chat());

  // The service shows it lit at last: the streak ends, and the controller
  // hears so.
  service_.act({{"action", "light"}, {"icao", "KROC"}, {"id", "REL-A1"}, {"on", true}});
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return ChatCount("runway entrance lights at KROC: the service shows REL-A1 as decided again") == 1;
  })) << ::testing::PrintToString(Chat());
  WaitForPasses(2, "KROC");
  EXPECT_EQ(Resends(), 10) << service_.RequestTrail();
}

// The service refuses one entrance on its own: the controller hears of it
// once, the log keeps a line per refusal, and while its state stays the one
// refused the others go together in one post. Another kind refused whole is
// one more line, naming how many.
TEST_F(LightDeliveryEndToEnd, ARefusalIsToldOncePerKindAndTheRefusedLightStaysOutOfItsKindsDocuments) {
  StartOnKroc("T1");
  service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000000},
                     {"bodyContains", "\"REL-N\""}, {"status", 409}, {"body", {{"error", "out of service"}}}});
  service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000000},
                     {"bodyContains", "\"LEAD-"}, {"status", 409}});
  const auto refused = [&] {
    return LogLines("light status KROC: REL-N refused (HTTP 409: out of service) - left out for 60 s");
  };
  std::uint64_t since = service_.lastSeq();
  Queue(R"({"REL-A1":true,"REL-A3":true,"REL-N":true})");
  ASSERT_TRUE(Settled(since, 4)) << service_.RequestTrail();
  ASSERT_TRUE(WaitFor([&] { return refused().size() == 1; })) << ::testing::PrintToString(LogLines("light status"));

  // The others change, the refused one is decided as it was: one post.
  since = service_.lastSeq();
  Queue(R"({"REL-A1":false,"REL-A3":false,"REL-N":true})");
  ASSERT_TRUE(Settled(since, 1)) << service_.RequestTrail();
  WaitForPasses(2, "KROC");
  std::vector<json> posts = Posts(since);
  ASSERT_EQ(posts.size(), 1u) << service_.RequestTrail();
  EXPECT_EQ(Body(posts[0]), json({{"REL-A1", false}, {"REL-A3", false}}));
  EXPECT_EQ(posts[0]["status"], 200);

  // Its decision changes: it goes again, refused again, and not told again.
  since = service_.lastSeq();
  Queue(R"({"REL-N":false})");
  ASSERT_TRUE(WaitFor([&] { return refused().size() == 2; })) << service_.RequestTrail();

  // Every lead-on state refused: one line for the kind, with their number.
  since = service_.lastSeq();
  Queue(R"({"LEAD-A-04-04":false,"LEAD-A-22-22":false})");
  ASSERT_TRUE(Settled(since, 3)) << service_.RequestTrail();
  ASSERT_TRUE(WaitFor([&] { return LogLines("light status KROC: LEAD-").size() == 2; }));
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return ChatCount("lead-on lights at KROC: 2 lights refused by the service (HTTP 409)") == 1;
  })) << ::testing::PrintToString(Chat());
  std::size_t told = 0;
  for (const std::string& line : Chat()) told += line.find("refused") != std::string::npos;
  EXPECT_EQ(told, 2u) << ::testing::PrintToString(Chat());
  EXPECT_EQ(ChatCount("runway entrance lights at KROC: REL-N refused by the service (HTTP 409: out of service)"), 1);
}

// A light the service refuses on its own is not sent again within the
// minute, whatever the passes, and is then offered again, each minute while
// the service refuses it (the controller told once), until the service
// takes it; then no more.
TEST_F(LightDeliveryEndToEnd, ALightRefusedOnItsOwnIsOfferedAgainEachMinuteUntilTheServiceTakesIt) {
  StartOnKroc("T1");
  service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000000},
                     {"bodyContains", "\"REL-N\""}, {"status", 409}, {"body", {{"error", "out of service"}}}});
  const auto refusals = [&] { return LogLines("light status KROC: REL-N refused (HTTP 409: out of service)").size(); };
  const std::string told = "runway entrance lights at KROC: REL-N refused by the service (HTTP 409: out of service)";
  const double decided = NowSeconds();  // the refusal came later
  Queue(R"({"REL-N":true})");
  ASSERT_TRUE(WaitFor([&] { return refusals() == 1; })) << service_.RequestTrail();

  AdvanceClockForTest(30 * kSecond);
  WaitForPasses(2, "KROC");
  const std::size_t posts = Posts(0).size();
  // Within the minute (a loaded machine may have taken longer): once.
  if (NowSeconds() - decided < kRefusedAloneFor) EXPECT_EQ(posts, 1u) << service_.RequestTrail();

  AdvanceClockForTest(31 * kSecond);
  ASSERT_TRUE(WaitFor([&] { return refusals() == 2; })) << service_.RequestTrail();
  EXPECT_EQ(LogLines("light status KROC: REL-N offered again - refused ").size(), 1u);
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return ChatCount(told) == 1;
  })) << ::testing::PrintToString(Chat());

  // The service takes it now: the next minute's offer lights it.
  service_.clearFaults();
  AdvanceClockForTest(61 * kSecond);
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<json> posts = Posts(0);
    return posts.size() == 3 && posts.back()["status"] == 200;
  })) << service_.RequestTrail();
  for (const json& post : Posts(0)) EXPECT_EQ(Body(post), json({{"REL-N", true}}));
  EXPECT_EQ(service_.state()["airports"]["KROC"]["lights"].value("REL-N", false), true);

  AdvanceClockForTest(61 * kSecond);
  WaitForPasses(2, "KROC");
  Tick();
  EXPECT_EQ(Posts(0).size(), 3u) << service_.RequestTrail();
  EXPECT_EQ(ChatCount(told), 1) << ::testing::PrintToString(Chat());
}

// Two entrances refused on their own, the second while the first stays
// refused: each is named the first time it is refused, and neither again
// while it stays refused, whatever it is decided to show.
TEST_F(LightDeliveryEndToEnd, EachLightIsNamedTheFirstTimeItIsRefused) {
  StartOnKroc("T1");
  for (const std::string light : {"REL-N", "REL-A3"}) {
    service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000000},
                       {"bodyContains", "\"" + light + "\""}, {"status", 409}, {"body", {{"error", "out of service"}}}});
  }
  const auto told = [&](const std::string& light) {
    return ChatCount("runway entrance lights at KROC: " + light + " refused by the service (HTTP 409: out of service)");
  };
  const auto refusals = [&](const std::string& light) {
    return LogLines("light status KROC: " + light + " refused (HTTP 409: out of service)").size();
  };
  Queue(R"({"REL-N":true})");
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return told("REL-N") == 1;
  })) << ::testing::PrintToString(Chat());
  Queue(R"({"REL-A3":true})");
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return told("REL-A3") == 1;
  })) << ::testing::PrintToString(Chat());

  Queue(R"({"REL-A3":false,"REL-N":false})");
  ASSERT_TRUE(WaitFor([&] { return refusals("REL-N") == 2 && refusals("REL-A3") == 2; })) << service_.RequestTrail();
  Tick();
  EXPECT_EQ(told("REL-N"), 1) << ::testing::PrintToString(Chat());
  EXPECT_EQ(told("REL-A3"), 1) << ::testing::PrintToString(Chat());
}

// A refused light is offered again each minute only while something can
// take it: never a light the airport's map does not have (the service
// answers 404 for it), and no light once its airport left the active
// airports.
TEST_F(LightDeliveryEndToEnd, ARefusedLightIsNoLongerOfferedWhereNothingCanTakeIt) {
  StartOnKroc("T1");
  service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000000},
                     {"bodyContains", "\"REL-N\""}, {"status", 409}, {"body", {{"error", "out of service"}}}});
  const auto postsOf = [&](const std::string& light) {
    std::size_t count = 0;
    for (const json& post : Posts(0)) count += Body(post).contains(light);
    return count;
  };
  const auto lines = [&](const std::string& prefix) { return LogLines("light status KROC: " + prefix).size(); };
  Queue(R"({"REL-GONE":true,"REL-N":true})");
  ASSERT_TRUE(WaitFor([&] { return lines("REL-N refused") == 1 && lines("REL-GONE refused") == 1; }))
      << service_.RequestTrail();
  const std::size_t gonePosts = postsOf("REL-GONE");

  AdvanceClockForTest(61 * kSecond);
  ASSERT_TRUE(WaitFor([&] { return lines("REL-N refused") == 2; })) << service_.RequestTrail();
  EXPECT_EQ(lines("REL-N offered again - refused "), 1u);
  EXPECT_EQ(LogLines("light status KROC: REL-GONE no longer offered"),
            std::vector<std::string>{"light status KROC: REL-GONE no longer offered - not on KROC's map"});
  EXPECT_EQ(postsOf("REL-GONE"), gonePosts) << service_.RequestTrail();

  // KROC leaves the active airports.
  host_.airports[0].activeDep = false;
  plugin_->OnRunwaySetupChanged();
  ASSERT_TRUE(WaitFor([] { return Locked([] { return activeAirports.empty(); }); }));
  const std::size_t refusedPosts = postsOf("REL-N");
  AdvanceClockForTest(61 * kSecond);
  ASSERT_TRUE(WaitFor([&] { return lines("REL-N no longer offered") == 1; }))
      << ::testing::PrintToString(LogLines("light status KROC"));
  EXPECT_EQ(LogLines("light status KROC: REL-N no longer offered"),
            std::vector<std::string>{"light status KROC: REL-N no longer offered - KROC is not an active airport"});
  EXPECT_EQ(postsOf("REL-N"), refusedPosts) << service_.RequestTrail();
  EXPECT_EQ(lines("REL-N offered again"), 1u);
}

// The service refuses one entrance at each of its decisions, which
// alternate as a landing's do: after the first refusal the entrance goes in
// a post of its own, so each decision costs two posts, never one for all and
// one more for each light.
TEST_F(LightDeliveryEndToEnd, ALightRefusedAtEveryDecisionGoesInAPostOfItsOwn) {
  StartOnKroc("T1");
  service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000000},
                     {"bodyContains", "\"REL-N\""}, {"status", 409}});
  std::uint64_t since = service_.lastSeq();
  Queue(R"({"REL-A1":true,"REL-A3":true,"REL-N":true})");
  ASSERT_TRUE(Settled(since, 4)) << service_.RequestTrail();

  for (const bool on : {false, true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    since = service_.lastSeq();
    Queue(json({{"REL-A1", on}, {"REL-A3", on}, {"REL-N", on}}).dump());
    ASSERT_TRUE(Settled(since, 2)) << service_.RequestTrail();
    WaitForPasses(2, "KROC");
    const std::vector<json> posts = Posts(since);
    ASSERT_EQ(posts.size(), 2u) << service_.RequestTrail();
    EXPECT_EQ(Body(posts[0]), json({{"REL-A1", on}, {"REL-A3", on}}));
    EXPECT_EQ(posts[0]["status"], 200);
    EXPECT_EQ(Body(posts[1]), json({{"REL-N", on}}));
    EXPECT_EQ(posts[1]["status"], 409);
  }
}

// The entrances fail six times: their back-off has grown to 50 s or more. A
// new decision of an entrance goes once within 10 s of being made all the
// same (and fails, so the back-off paces it from there); once the service
// is healed, the next new decision goes within 10 s too, and the kept ones
// follow it at once instead of waiting out the back-off.
TEST_F(LightDeliveryEndToEnd, ANewDecisionGoesWithinTenSecondsWhateverItsKindsBackOff) {
  StartOnKroc("T1");
  service_.addFault({{"method", "POST"}, {"path", "/api/status/KROC"}, {"count", 1000000}, {"bodyContains", "\"REL-"},
                     {"status", 500}});
  const auto failures = [&] { return LogLines("light status KROC: 1 state(s) not taken (HTTP 500)").size(); };
  ASSERT_NO_FATAL_FAILURE(FailSixTimes(failures));
  ASSERT_EQ(Posts(0).size(), 6u) << service_.RequestTrail();

  // Decided while the back-off runs: tried once within 10 s.
  ASSERT_NO_FATAL_FAILURE(Decided(R"({"REL-N":true})"));
  AdvanceClockForTest(10 * kSecond + kSecond / 10);
  ASSERT_TRUE(WaitFor([&] { return failures() == 7; })) << service_.RequestTrail();
  std::vector<json> posts = Posts(0);
  ASSERT_EQ(posts.size(), 7u) << service_.RequestTrail();
  EXPECT_EQ(Body(posts[6]), json({{"REL-N", true}}));
  // Once: its re-sends wait for the back-off, 50 s or more (unless a loaded
  // machine took that long).
  const double failed = NowSeconds();
  AdvanceClockForTest(10 * kSecond + kSecond / 10);
  WaitForPasses(2, "KROC");
  posts = Posts(0);
  if (NowSeconds() - failed < 50.0) EXPECT_EQ(posts.size(), 7u) << service_.RequestTrail();

  service_.clearFaults();
  const std::uint64_t healed = service_.lastSeq();
  ASSERT_NO_FATAL_FAILURE(Decided(R"({"REL-E-22":true})"));
  AdvanceClockForTest(10 * kSecond + kSecond / 10);
  const auto lit = [&] {
    const json lights = service_.state()["airports"]["KROC"]["lights"];
    return lights.value("REL-A1", false) && lights.value("REL-N", false) && lights.value("REL-E-22", false);
  };
  ASSERT_TRUE(WaitFor(lit)) << service_.RequestTrail();
  posts = Posts(healed);
  ASSERT_FALSE(posts.empty());
  if (NowSeconds() - failed < 50.0) {
    EXPECT_EQ(Body(posts[0]), json({{"REL-E-22", true}})) << "first, while the back-off runs";
    EXPECT_EQ(posts[0]["status"], 200);
  }
}

// A light the service keeps showing otherwise, told to the controller, is
// decided anew while no token is set; when the token comes back the lane
// hands it back to its engine, and the controller hears that its re-sends
// ended.
TEST_F(LightDeliveryEndToEnd, AToldResendStreakWhoseLightIsHandedBackIsSaidToEnd) {
  StartOnKroc("T1");
  AnswerRelA1WithoutApplyingIt();
  Queue(R"({"REL-A1":true})");
  ASSERT_TRUE(WaitFor([&] { return Resends() >= 1; })) << service_.RequestTrail();
  AdvanceClockForTest(kSecond);
  ASSERT_TRUE(WaitFor([&] { return Resends() >= 2; })) << service_.RequestTrail();
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return ChatCount("runway entrance lights at KROC: the service keeps showing REL-A1 otherwise than decided - "
                     "sending again") == 1;
  })) << ::testing::PrintToString(Chat());

  Locked([] { return SetToken(""); });
  ASSERT_NO_FATAL_FAILURE(Decided(R"({"REL-A1":false})"));
  Locked([] { return SetToken("T1"); });
  WakePollThread();
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return ChatCount("runway entrance lights at KROC: REL-A1 no longer sent again - decided again now that a token "
                     "is set") == 1;
  })) << ::testing::PrintToString(Chat());
  EXPECT_EQ(ChatCount("runway entrance lights at KROC: the service shows REL-A1 as decided again"), 0);
}

// A newer decision comes in the same flush as a read that shows the light
// otherwise than its older one: the older is not "sent again", the newer goes.
TEST_F(LightDeliveryEndToEnd, AStateShownOtherwiseIsNotSentAgainWhenANewerDecisionComesWithIt) {
  StartOnKroc("T1");
  // No read confirms the taken state meanwhile: the lane keeps comparing it.
  service_.addFault({{"method", "GET"}, {"path", "/api/status/KROC"}, {"count", 1000000}, {"status", 503}});
  std::uint64_t since = service_.lastSeq();
  Queue(R"({"REL-A1":true})");
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<json> posts = Posts(since);
    return !posts.empty() && posts[0]["status"] == 200;
  })) << service_.RequestTrail();
  // Booked as taken: the lane waits for a read to confirm it.
  ASSERT_TRUE(WaitFor([] {
    return Locked([] { return servedAutomationLights.count("KROC") && servedAutomationLights.at("KROC").laneWaits; });
  }));

  // The service puts it out, and the engine decides it out, at once.
  since = service_.lastSeq();
  Locked([&] {
    service_.act({{"action", "light"}, {"icao", "KROC"}, {"id", "REL-A1"}, {"on", false}});
    const double now = NowSeconds();
    NoteServedAutomationLights("KROC", {{"REL-A1", false}}, now, now);
    QueueLightStatusPost("KROC", R"({"REL-A1":false})");
    return 0;
  });
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<json> posts = Posts(since);
    return !posts.empty() && posts.back()["status"] != 0;
  })) << service_.RequestTrail();
  WaitForPasses(2, "KROC");
  EXPECT_TRUE(LogLines("light status KROC: REL-A1 served").empty()) << ::testing::PrintToString(LogLines("light status"));
  const std::vector<json> posts = Posts(since);
  ASSERT_EQ(posts.size(), 1u) << service_.RequestTrail();
  EXPECT_EQ(Body(posts[0]), json({{"REL-A1", false}}));
}

// A told streak ends when the token comes back and its states are handed
// back to the engines: the controller hears that it ended.
TEST_F(LightDeliveryEndToEnd, AToldStreakEndedByATokensReturnIsSaidToEnd) {
  StartOnKroc("T1");
  ASSERT_NO_FATAL_FAILURE(TellAFailingEntrance(1000000));

  // Without a token a flush keeps the states; with one they are handed back.
  Locked([] { return SetToken(""); });
  Queue(R"({"REL-N":true})");
  ASSERT_TRUE(WaitFor([] { return Locked([] { return lightStatusOutbox.empty(); }); }));
  Locked([] { return SetToken("T1"); });
  WakePollThread();
  ASSERT_TRUE(WaitFor([&] {
    return LogLines("light status KROC: 2 state(s) decided without a token dropped - decided again").size() == 1;
  })) << ::testing::PrintToString(LogLines("light status"));
  ASSERT_TRUE(WaitFor([&] {
    Tick();
    return ChatCount("runway entrance lights at KROC: no longer retried - decided again now that a token is set") == 1;
  })) << ::testing::PrintToString(Chat());
  EXPECT_EQ(ChatCount("runway entrance lights at KROC reach the service again"), 0);
}

// Decided while no token was set, the states are stale once one is: they are
// dropped and the REL engine sends its verdict of the moment for those
// entrances (here none is claimed: dark), never the stale ones.
TEST_F(LightDeliveryEndToEnd, StatesDecidedWithoutATokenAreDecidedAgainOnceOneIsSet) {
  StartOnKroc("");
  Queue(R"({"REL-N":true})");
  Queue(R"({"REL-A1":true,"REL-N":false})");
  ASSERT_TRUE(WaitFor([] { return Locked([] { return lightStatusOutbox.empty(); }); }));
  EXPECT_TRUE(Posts(0).empty());

  Locked([] { return SetToken("T1"); });
  WakePollThread();
  ASSERT_TRUE(WaitFor([&] {
    return LogLines("light status KROC: 2 state(s) decided without a token dropped - decided again").size() == 1;
  })) << ::testing::PrintToString(LogLines("light status"));
  WaitForPasses(2, "KROC");
  EXPECT_TRUE(Posts(0).empty()) << service_.RequestTrail();

  // The engine's next tick decides them anew.
  Tick();
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<json> posts = Posts(0);
    return !posts.empty() && posts[0]["status"] != 0;
  })) << service_.RequestTrail();
  WaitForPasses(2, "KROC");
  Tick();
  const std::vector<json> posts = Posts(0);
  ASSERT_EQ(posts.size(), 1u) << service_.RequestTrail();
  EXPECT_EQ(Body(posts[0]), json({{"REL-A1", false}, {"REL-N", false}}));
  EXPECT_EQ(posts[0]["status"], 200);
  EXPECT_EQ(posts[0]["headers"]["authorization"], "Bearer T1");
}

}  // namespace light_delivery_e2e
