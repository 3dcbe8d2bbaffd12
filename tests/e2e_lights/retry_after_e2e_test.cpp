// A service that answers a read with 429 or 503 and Retry-After: the worker
// asks for that document again only once the wait is over (five minutes at
// most), while its other reads go on as before.
#include "lights_fixture.h"

#include "service/worker.h"

namespace {

using nlohmann::json;

class RetryAfterEndToEnd : public LightsEndToEnd {
 protected:
  // Waits until the worker has begun two more sleeps: the pass running now
  // has ended and a whole pass after it has run.
  static void WaitForWholePass() {
    const std::uint64_t sleeps = ServiceSleepsBegunForTest();
    ASSERT_TRUE(WaitFor([&] { return ServiceSleepsBegunForTest() >= sleeps + 2; })) << "no further passes";
  }

  // The first request to `path` logged after `since`, once it was answered
  // (the service logs a request on arrival, with status 0 until then).
  json FirstRequestTo(const std::string& path, std::uint64_t since) const {
    json first;
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<json> requests = service_.RequestsTo("GET", path, since);
      if (requests.empty() || requests.front()["status"] == 0) return false;
      first = requests.front();
      return true;
    })) << "no answered GET " << path;
    return first;
  }

  // The first request to `path` logged after `since` that was answered with
  // `status`. `since` is taken before the fault is added: a read that
  // arrives between the two meets the fault all the same.
  json FirstAnsweredWith(const std::string& path, std::uint64_t since, int status) const {
    json found;
    EXPECT_TRUE(WaitFor([&] {
      for (const json& request : service_.RequestsTo("GET", path, since)) {
        if (request["status"] == status) {
          found = request;
          return true;
        }
      }
      return false;
    })) << "no GET " << path << " answered " << status;
    return found;
  }
};

// The light status of an airport without a poll lane: a 503 asking for 900 s
// holds it back for the five minutes we grant at most, and the claims of the
// same airport are still read in every pass meanwhile.
TEST_F(RetryAfterEndToEnd, ABusyAnswerHoldsTheLightStatusBackUntilItsWaitIsOver) {
  Start({.waitForVersionNotice = false});
  const std::uint64_t since = service_.lastSeq();
  service_.addFault({{"method", "GET"}, {"path", "/api/status/EDDF"}, {"count", 1}, {"status", 503},
                     {"headers", {{"Retry-After", "900"}}}, {"body", "{\"error\":\"busy\"}"}});
  const json busy = FirstAnsweredWith("/api/status/EDDF", since, 503);
  ASSERT_FALSE(busy.is_null());
  const std::uint64_t busySeq = busy["seq"].get<std::uint64_t>();
  const std::int64_t askedAt = PluginClockAt(busy);
  ASSERT_TRUE(WaitForLog("service busy (503): /api/status/EDDF?mapRev=1&ihp=1 asked again in 300 s"));

  // Short of the wait: further passes read the claims but not the status.
  WaitForWholePass();
  MoveClockTo(askedAt + 240 * kSecond);
  const std::uint64_t claimsBefore = service_.RequestsTo("GET", "/api/claims/EDDF", busySeq).size();
  WaitForWholePass();
  EXPECT_TRUE(service_.RequestsTo("GET", "/api/status/EDDF", busySeq).empty()) << "asked before the wait was over";
  EXPECT_GT(service_.RequestsTo("GET", "/api/claims/EDDF", busySeq).size(), claimsBefore)
      << "the wait held back another document";
  EXPECT_FALSE(Locked([] { return lightStatusStamps.count("EDDF") > 0; })) << "a status not read still counts as fresh";

  // Past it: the status is read again and applied.
  AdvanceClockForTest(65 * kSecond);
  const json again = FirstRequestTo("/api/status/EDDF", busySeq);
  EXPECT_EQ(again["status"], 200);
  EXPECT_GE(PluginClockAt(again), askedAt + 300 * kSecond);
  EXPECT_TRUE(WaitFor([] { return Locked([] { return lightStatusStamps.count("EDDF") > 0; }); }))
      << "the status read after the wait was not applied";
}

// A 429 on the airport's claims holds back that read only; the light status
// goes on in every pass.
TEST_F(RetryAfterEndToEnd, ATooManyRequestsAnswerHoldsBackOnlyThatDocument) {
  Start({.waitForVersionNotice = false});
  const std::uint64_t since = service_.lastSeq();
  service_.addFault({{"method", "GET"}, {"path", "/api/claims/EDDF"}, {"count", 1}, {"status", 429},
                     {"headers", {{"Retry-After", "120"}}}});
  const json busy = FirstAnsweredWith("/api/claims/EDDF", since, 429);
  ASSERT_FALSE(busy.is_null());
  const std::uint64_t busySeq = busy["seq"].get<std::uint64_t>();
  const std::int64_t askedAt = PluginClockAt(busy);

  WaitForWholePass();
  const std::size_t statusBefore = service_.RequestsTo("GET", "/api/status/EDDF", busySeq).size();
  WaitForWholePass();
  EXPECT_TRUE(service_.RequestsTo("GET", "/api/claims/EDDF", busySeq).empty()) << "asked before the wait was over";
  EXPECT_GT(service_.RequestsTo("GET", "/api/status/EDDF", busySeq).size(), statusBefore);

  MoveClockTo(askedAt + 125 * kSecond);
  const json again = FirstRequestTo("/api/claims/EDDF", busySeq);
  EXPECT_EQ(again["status"], 200);
  EXPECT_GE(PluginClockAt(again), askedAt + 120 * kSecond);
}

}  // namespace
