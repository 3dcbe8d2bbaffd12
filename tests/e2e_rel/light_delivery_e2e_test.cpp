// REL states the service did not take, through the real worker's light lane
// against the local service on KROC: each way a post can fail keeps the
// states, a newer decision made meanwhile replaces the older, the rest goes
// again after the back-off (or the service's Retry-After) and once only; the
// controller is told once per streak and when it ends. States decided while
// no token is set go once one is.
#include <gtest/gtest.h>

#include "e2e_lights/lights_fixture.h"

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

  std::vector<json> Posts(std::uint64_t since) const { return service_.RequestsTo("POST", "/api/status/KROC", since); }

  static json Body(const json& request) { return json::parse(request["body"].get<std::string>()); }

  int ChatCount(const std::string& text) const {
    const std::vector<std::string> chat = Chat();
    return static_cast<int>(std::count(chat.begin(), chat.end(), text));
  }
};

TEST_F(LightDeliveryEndToEnd, StatesNotTakenGoAgainWithTheNewerDecisionAndOnlyOnce) {
  StartOnKroc("T1");
  struct Case {
    const char* name;
    json fault;  // beside method, path, count and the hold
    std::string reason;
    double serviceWait;  // seconds the answer asks for
  } cases[] = {
      {"a server error", {{"status", 500}}, "HTTP 500", 0},
      {"a page that is not the service's answer", {{"status", 200}, {"body", "<html>ok</html>"}},
       "HTTP 200, not the service's answer", 0},
      {"no answer", {{"drop", true}}, "no answer", 0},
      {"busy, asked to wait", {{"status", 503}, {"headers", {{"Retry-After", "2"}}}}, "HTTP 503", 2},
  };
  int streaks = 0;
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
    EXPECT_GE(posts[1]["t"].get<double>() - released, std::max(1.0, c.serviceWait))
        << ::testing::PrintToString(LogLines("light status KROC"));
    const json lights = service_.state()["airports"]["KROC"]["lights"];
    EXPECT_EQ(lights.value("REL-A1", true), false);
    EXPECT_EQ(lights.value("REL-N", false), true);

    EXPECT_EQ(LogLines("light status KROC: 2 state(s) not taken (" + c.reason + ") - retrying in ").size(), 1u);
    ++streaks;
    ASSERT_TRUE(WaitFor([&] {
      Tick();
      return ChatCount("runway entrance lights at KROC reach the service again") == streaks;
    })) << ::testing::PrintToString(Chat());
    EXPECT_EQ(ChatCount("runway entrance lights at KROC are not reaching the service (" + c.reason + ") - retrying"),
              1);
  }
  EXPECT_EQ(LogLines("light status KROC: taken again after 1 failure(s)").size(), 4u);
}

TEST_F(LightDeliveryEndToEnd, StatesDecidedWithoutATokenGoOnceOneIsSetTheNewestOfEachLight) {
  StartOnKroc("");
  Queue(R"({"REL-N":true})");
  Queue(R"({"REL-A1":true,"REL-N":false})");
  ASSERT_TRUE(WaitFor([] { return Locked([] { return lightStatusOutbox.empty(); }); }));
  EXPECT_TRUE(Posts(0).empty());

  Locked([] { return SetToken("T1"); });
  WakePollThread();
  // Answered: the light lane's post is not part of the worker's passes.
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<json> posts = Posts(0);
    return !posts.empty() && posts[0]["status"] != 0;
  })) << service_.RequestTrail();
  WaitForPasses(2, "KROC");
  const std::vector<json> posts = Posts(0);
  ASSERT_EQ(posts.size(), 1u) << service_.RequestTrail();
  EXPECT_EQ(Body(posts[0]), json({{"REL-A1", true}, {"REL-N", false}}));
  EXPECT_EQ(posts[0]["status"], 200);
  EXPECT_EQ(posts[0]["headers"]["authorization"], "Bearer T1");
}

}  // namespace light_delivery_e2e
