// The service's event lane "/api/es/poll/<ICAO>" as a running process: an
// answer at once for a client without the current revision, a hold until a
// change of that airport (and of no other), its refusals and faults, and a
// stop that never waits for held or slowed requests.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/local_service.h"

namespace {

using nlohmann::json;

const std::vector<std::string> kPollToken = {"Authorization: Bearer T1"};

class EventLane : public ::testing::Test {
 protected:
  LocalService service_;

  LocalService::Answer Poll(const std::string& query, const std::string& icao = "KROC",
                            const std::vector<std::string>& headers = kPollToken) {
    return service_.Call("GET", "/api/es/poll/" + icao + query, "", headers);
  }

  std::uint64_t Revision(const std::string& icao = "KROC") {
    const LocalService::Answer answer = Poll("?wait=0", icao);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.Json().at("rev").get<std::uint64_t>();
  }

  // Starts a poll that the service holds (the current revision, a long
  // wait) and returns once the service has it unanswered.
  std::future<LocalService::Answer> HeldPoll(std::uint64_t rev, const std::string& icao = "KROC") {
    const std::uint64_t since = service_.lastSeq();
    auto answer = std::async(std::launch::async, [this, rev, icao] {
      return Poll("?wait=25&ihp=1&rev=" + std::to_string(rev), icao);
    });
    EXPECT_TRUE(service_.WaitForRequests("/api/es/poll/", 1, since)) << "the poll was never held";
    return answer;
  }
};

TEST_F(EventLane, AnswersAtOnceWithoutTheCurrentRevision) {
  const LocalService::Answer first = Poll("?wait=8&ihp=1");
  ASSERT_EQ(first.status, 200) << first.body;
  const json document = first.Json();
  const std::uint64_t rev = document.at("rev").get<std::uint64_t>();
  EXPECT_EQ(document.at("status").at("A1"), true);
  EXPECT_EQ(document.at("status").at("mapRev"), "m-ed934b791b30");
  EXPECT_TRUE(document.at("claims").is_object());

  // Another revision, a malformed one and none at all: each answered at
  // once (a hold would last the 25 s asked for).
  const auto started = std::chrono::steady_clock::now();
  for (const std::string& rev : {std::to_string(rev + 7), std::string("x1"), std::string("")}) {
    const LocalService::Answer answer = Poll("?wait=25&ihp=1&rev=" + rev);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.Json().at("rev"), document.at("rev"));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST_F(EventLane, HeldUntilAChangeOfThatAirport) {
  const std::vector<json> changes = {
      {{"action", "light"}, {"icao", "KROC"}, {"id", "A1"}, {"on", false}},
      {{"action", "claim"}, {"icao", "KROC"}, {"runway", "04/22"}, {"callsign", "KROC_TWR"}},
      {{"action", "release"}, {"icao", "KROC"}, {"runway", "04/22"}},
      {{"action", "lvp"}, {"icao", "KROC"}, {"on", true}},
  };
  for (const json& change : changes) {
    SCOPED_TRACE(change.dump());
    const std::uint64_t rev = Revision();
    auto answer = HeldPoll(rev);
    // A change elsewhere leaves this airport's revision, and the poll, alone:
    // had it answered, it would carry the old revision.
    service_.act({{"action", "light"}, {"icao", "LZIB"}, {"id", "A"}, {"on", false}});
    service_.act(change);
    const LocalService::Answer released = answer.get();
    ASSERT_EQ(released.status, 200) << released.body;
    EXPECT_EQ(released.Json().at("rev").get<std::uint64_t>(), rev + 1);
  }

  // The claim is in the answer, relative to the asking token.
  const std::uint64_t rev = Revision();
  auto answer = HeldPoll(rev);
  ASSERT_EQ(service_.Call("POST", "/api/claims", R"({"icao":"KROC","runway":"07/25","callsign":"KROC_GND"})",
                          kPollToken)
                .status,
            200);
  const json document = answer.get().Json();
  EXPECT_EQ(document.at("claims").at("07/25").at("mine"), true);
  EXPECT_EQ(document.at("claims").at("07/25").at("callsign"), "KROC_GND");
}

TEST_F(EventLane, WaitRunsOutWithTheSameRevision) {
  const std::uint64_t rev = Revision();
  const LocalService::Answer answer = Poll("?wait=1&ihp=1&rev=" + std::to_string(rev));
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.Json().at("rev").get<std::uint64_t>(), rev);

  // The longest hold is the test control's: an hour asked for runs out at it.
  for (const json& seconds : {json(0), json(3601), json(1.5), json("1")}) {
    EXPECT_THROW(service_.act({{"action", "pollHold"}, {"seconds", seconds}}), std::runtime_error) << seconds;
  }
  service_.act({{"action", "pollHold"}, {"seconds", 1}});
  const LocalService::Answer capped = Poll("?wait=3600&ihp=1&rev=" + std::to_string(rev));
  ASSERT_EQ(capped.status, 200);
  EXPECT_EQ(capped.Json().at("rev").get<std::uint64_t>(), rev);
}

TEST_F(EventLane, RefusalsAndFaultsPerAirport) {
  EXPECT_EQ(Poll("?wait=0", "KROC", {}).status, 401);
  EXPECT_EQ(Poll("?wait=0", "EDDF").status, 404);
  EXPECT_EQ(Poll("?wait=0", "K-ROC").status, 400);
  EXPECT_EQ(Poll("?wait=soon").status, 400);
  service_.tokens({{"token", "T-old"}, {"state", "revoked"}});
  const LocalService::Answer revoked = Poll("?wait=0", "KROC", {"Authorization: Bearer T-old"});
  EXPECT_EQ(revoked.status, 401);
  EXPECT_EQ(revoked.Json().at("code"), "AUTH_INVALID");

  // Faults for one airport leave the other alone.
  service_.addFault({{"path", "/api/es/poll/KROC"}, {"status", 429}, {"headers", {{"Retry-After", "120"}}}});
  service_.addFault({{"path", "/api/es/poll/KROC"}, {"status", 503}, {"headers", {{"Retry-After", "5"}}}});
  service_.addFault({{"path", "/api/es/poll/KROC"}, {"status", 404}});
  service_.addFault({{"path", "/api/es/poll/KROC"}, {"drop", true}});
  EXPECT_EQ(Poll("?wait=0", "LZIB").status, 200);
  const LocalService::Answer busy = Poll("?wait=0");
  EXPECT_EQ(busy.status, 429);
  EXPECT_EQ(busy.Header("retry-after"), "120");
  const LocalService::Answer down = Poll("?wait=0");
  EXPECT_EQ(down.status, 503);
  EXPECT_EQ(down.Header("retry-after"), "5");
  EXPECT_EQ(Poll("?wait=0").status, 404);
  EXPECT_EQ(Poll("?wait=0").status, 0);
  EXPECT_EQ(Poll("?wait=0").status, 200);
}

TEST_F(EventLane, StoppingNeverWaitsForHeldOrSlowedRequests) {
  service_.addFault({{"path", "/api/version"}, {"delayMs", 60000}});
  service_.addFault({{"path", "/api/runways/KROC"}, {"trickleMs", 2000}});
  const std::uint64_t since = service_.lastSeq();
  auto held = HeldPoll(Revision());
  auto stalled = std::async(std::launch::async, [this] { return service_.Call("GET", "/api/version"); });
  auto trickled = std::async(std::launch::async, [this] { return service_.Call("GET", "/api/runways/KROC"); });
  // The trickled one is answered (its head went out) while its body trickles.
  ASSERT_TRUE(service_.WaitForRequests("/api/version", 1, since));
  ASSERT_TRUE(service_.WaitForRequests("/api/runways/KROC", 1, since, 200));
  // A stop that waited would outlast the harness's grace and be killed.
  EXPECT_EQ(service_.Stop(), 0) << service_.errorOutput();
  held.get();
  stalled.get();
  trickled.get();
}

}  // namespace
