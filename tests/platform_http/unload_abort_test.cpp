// Unloading against a service that holds, stalls or trickles, or whose
// address never answers: the abort switch ends blocking requests and lane
// requests at once, the overall deadline ends a trickle by itself, and the
// last request of an unload is bounded, connecting included, by its scope.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "lane_fixture.h"
#include "platform/http/connection_pool.h"
#include "platform/http/http_abort.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/https_client.h"
#include "platform/http/trust_store.h"
#include "support/temp_dir.h"
#include "support/unanswering_peer.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

class Unloading : public LaneAgainstService {
 protected:
  void TearDown() override {
    HoldTrustStoreParsesForTest(false);
    SetHttpTimeoutsForTest(0, 0, 0);
    ResumeHttpTransfers();
    LaneAgainstService::TearDown();
  }
};

struct StuckCase {
  const char* name;
  json fault;        // what makes the service hold the reply
  std::string path;  // requested by both the blocking client and the lane
  int loggedStatus;  // the service's log shows the request with this status while stuck
};

// Each request would take minutes without the abort (a receive time-out
// made 20 s long, replies held until the test lets them go): the abort ends
// them in what a wake-up takes, a fraction of a second, seconds at most on a
// loaded machine. The service still holds them after the abort, so it was
// the abort that ended them, not an answer.
TEST_F(Unloading, AbortEndsHeldStalledAndTrickledRequestsAtOnce) {
  // The fixture's connect time: a handshake that a loaded machine stretched
  // past the default would be tried again.
  SetHttpTimeoutsForTest(kTestConnectMs, 0, 20000);
  constexpr int kHeldMs = 120000;  // longer than anything here waits; released by the test
  const std::vector<StuckCase> cases = {
      {"held poll", {{"path", "/api/es/poll/KROC"}, {"delayMs", kHeldMs}, {"count", 2}}, PollPath("KROC"), 0},
      {"stalled reply", {{"path", "/api/version"}, {"delayMs", kHeldMs}, {"count", 2}}, "/api/version", 0},
      {"one byte every 2 s", {{"path", "/api/runways/KROC"}, {"trickleMs", 2000}, {"count", 2}},
       "/api/runways/KROC", 200},
  };
  for (const StuckCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResumeHttpTransfers();
    service_->clearFaults();
    service_->addFault(c.fault);
    const std::uint64_t since = service_->lastSeq();
    const std::string pathOnly = c.path.substr(0, c.path.find('?'));

    AsyncHttpLane lane;
    ASSERT_EQ(StartAsyncGet(lane, kDefaultApiHost, 443, c.path, "T1", 33), 1);
    auto blocking = std::async(std::launch::async, [&c] {
      std::string body;
      return HttpGet(kDefaultApiHost, 443, c.path, body, "T1");
    });
    ASSERT_TRUE(service_->WaitForRequests(pathOnly, 2, since, c.loggedStatus));

    const std::uint64_t hooksBefore = hookCalls();
    const Clock::time_point started = Clock::now();
    AbortHttpTransfers();
    const bool blockingOk = blocking.get();
    const bool drained = ShutdownAsyncLane(lane);
    const Clock::duration took = Clock::now() - started;

    EXPECT_FALSE(blockingOk);
    EXPECT_TRUE(drained);
    EXPECT_LT(took, std::chrono::seconds(10));
    std::vector<AsyncCompletion> done;
    ASSERT_EQ(TakeCompletions(lane, done), 1);
    EXPECT_EQ(done[0].closing, 1);
    // Unloading: no code of the lane's owner runs for it.
    EXPECT_EQ(hookCalls(), hooksBefore);
    // Both still held by the service, and neither made again.
    const std::vector<json> logged = service_->RequestsTo("GET", pathOnly, since);
    ASSERT_EQ(logged.size(), 2u) << service_->RequestTrail();
    for (const json& request : logged) EXPECT_EQ(request["status"], c.loggedStatus) << request.dump();
    service_->releaseDelays();
  }
}

TEST_F(Unloading, WhileAbortedNothingGoesOutAndResumingRestoresIt) {
  AbortHttpTransfers();
  const std::uint64_t since = service_->lastSeq();
  std::string body;
  EXPECT_FALSE(HttpGet(kDefaultApiHost, 443, "/api/version", body, ""));
  AsyncHttpLane lane;
  ASSERT_EQ(StartPoll(lane, "KROC"), 1);
  std::vector<AsyncCompletion> done;
  ASSERT_EQ(TakeCompletions(lane, done), 1);
  EXPECT_EQ(done[0].status, 0);

  ResumeHttpTransfers();
  EXPECT_TRUE(HttpGet(kDefaultApiHost, 443, "/api/version", body, ""));
  ASSERT_EQ(StartPoll(lane, "KROC"), 2);
  EXPECT_EQ(Await(lane, 1).at(0).ok, 1);
  EXPECT_EQ(service_->RequestsTo("", "/api/version", since).size(), 1u);
}

// One byte a second never trips the receive time-out; the overall deadline
// (here 0.5 + 1.5 s after connecting, and a little for the bytes) ends it as
// a failed read; without it the body would come whole after some minutes, or
// libcurl's own last-resort stop would end it after more than a minute.
TEST_F(Unloading, OverallDeadlineEndsATrickleWithoutAnyAbort) {
  SetHttpTimeoutsForTest(kTestConnectMs, 500, 1500);
  service_->addFault({{"path", "/api/runways/KROC"}, {"trickleMs", 1000}});
  std::string body = "old";
  int status = 0;
  const Clock::time_point started = Clock::now();
  EXPECT_FALSE(HttpGetWithHeaders(kDefaultApiHost, 443, "/api/runways/KROC", body, "", "", &status,
                                  nullptr, nullptr, nullptr));
  // About 2 s; the bound leaves room for a loaded machine, not for a minute.
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "");
}

TEST_F(Unloading, TheLastRequestOfAnUnloadEndsWithItsBudget) {
  AbortHttpTransfers();
  const int budget = LastRequestBudgetMs();
  EXPECT_GE(budget, 500);
  EXPECT_LE(budget, 900);
  ResumeHttpTransfers();

  // A kept connection, as an unloading plug-in usually has one.
  std::string body;
  ASSERT_TRUE(HttpGet(kDefaultApiHost, 443, "/api/version", body, ""));
  service_->addFault({{"path", "/api/claims/releaseAll"}, {"delayMs", 60000}, {"count", 2}});
  const Clock::time_point started = Clock::now();
  bool ok = true;
  {
    HttpDeadlineScope bounded(300);
    std::string response;
    ok = HttpPost(kDefaultApiHost, 443, "/api/claims/releaseAll", "{}", response, "T1");
  }
  EXPECT_FALSE(ok);
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(1));
  // Outside the scope the same thread's requests have their usual limits.
  EXPECT_TRUE(HttpGet(kDefaultApiHost, 443, "/api/version", body, ""));
}

// The budget covers the whole request, connecting included: a connection
// made within it carries the request, here a new one with its handshake, and
// the answer that comes within the budget is read.
TEST_F(Unloading, TheLastRequestGoesOutOnAConnectionMadeWithinItsBudget) {
  ClosePooledConnectionsForTest();
  service_->addFault({{"path", "/api/claims/releaseAll"}, {"delayMs", 120000}, {"count", 1}});
  const std::uint64_t since = service_->lastSeq();
  auto release = std::async(std::launch::async, [] {
    // What a busy machine's handshake may take.
    HttpDeadlineScope bounded(kTestConnectMs);
    std::string response;
    return HttpPost(kDefaultApiHost, 443, "/api/claims/releaseAll", "{}", response, "T1");
  });
  // Logged on arrival, its answer still held (status 0); then let go.
  ASSERT_TRUE(service_->WaitForRequests("/api/claims/releaseAll", 1, since)) << service_->RequestTrail();
  service_->releaseDelays();
  EXPECT_TRUE(release.get());
  EXPECT_EQ(service_->RequestsTo("POST", "/api/claims/releaseAll", since).size(), 1u);
}

// Where the service's address never answers (nobody accepts the connection;
// it is accepted but no TLS is spoken; a byte comes every 2 s and the
// handshake never completes), the last request of an unload ends with its
// budget, made once: without the budget on connecting it would wait for the
// connect time-out (30 s here, 4 s by default) and then try a second
// connection.
TEST_F(Unloading, TheLastRequestEndsWithItsBudgetWhereTheAddressNeverAnswers) {
  // The certificates parsed before, as the worker's requests leave them for
  // the unload's last one: the budget here is the connection's alone.
  std::string body;
  ASSERT_TRUE(HttpGet(kDefaultApiHost, 443, "/api/version", body, ""));
  for (const auto kind : {UnansweringPeer::Kind::kBacklogFull, UnansweringPeer::Kind::kSilent,
                          UnansweringPeer::Kind::kTrickle}) {
    SCOPED_TRACE(static_cast<int>(kind));
    UnansweringPeer peer(kind);
    route_.emplace(peer.connectTo(), service_->caFile());
    const Clock::time_point started = Clock::now();
    bool ok = true;
    int status = -1;
    {
      HttpDeadlineScope bounded(500);
      std::string response;
      ok = HttpPost(kDefaultApiHost, 443, "/api/claims/releaseAll", "{}", response, "T1", &status);
    }
    const Clock::duration took = Clock::now() - started;
    EXPECT_FALSE(ok);
    EXPECT_EQ(status, 0);
    // Half a second and what a loaded machine adds (libcurl's TLS set-up is
    // CPU work between its checks: over 3 s seen under a sanitizer beside two
    // dozen tests), far from the 30 s connect time-out.
    EXPECT_LT(took, std::chrono::seconds(10)) << std::chrono::duration<double>(took).count() << " s";
    if (kind != UnansweringPeer::Kind::kBacklogFull) {
      EXPECT_EQ(peer.connections(), 1);
    }
    route_.emplace(*service_);
  }
}

// A parse of the certificates, which no time-out of a transfer can cut,
// holds no unload. The test's hold keeps every parse waiting until the test
// lifts it, which it does only at the end: the abort alone ends the parses
// of a blocking request (the worker's, which found no parsed store free)
// and of a lane's start, and the deadline alone the parse of the last
// request of an unload. Nothing reaches the service meanwhile, and a parse
// given up leaves nothing broken behind.
TEST_F(Unloading, AParseOfTheCertificatesHeldLongHoldsNoUnload) {
  // A CA file of its own: no store for it is kept yet, so each request parses.
  const TempDir dir;
  const std::string caCopy = dir.File("ca.pem");
  std::filesystem::copy_file(service_->caFile(), caCopy);
  route_.emplace(service_->connectTo(), caCopy);
  const std::uint64_t since = service_->lastSeq();
  HoldTrustStoreParsesForTest(true);
  // Ended by the abort or the deadline, or not at all while the hold stands:
  // the bound is only what a loaded machine may take for it.
  const auto ended = [](const auto& future) {
    return future.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  };

  AsyncHttpLane lane;
  auto laneStart = std::async(std::launch::async, [&lane] { return StartPoll(lane, "KROC"); });
  auto blocking = std::async(std::launch::async, [] {
    std::string body;
    return HttpGet(kDefaultApiHost, 443, "/api/version", body, "");
  });
  ASSERT_TRUE(AwaitHeldTrustStoreParsesForTest(2));
  const Clock::time_point started = Clock::now();
  AbortHttpTransfers();
  if (!ended(blocking) || !ended(laneStart)) {
    HoldTrustStoreParsesForTest(false);
    FAIL() << "the unload waited for a parse of the certificates";
  }
  EXPECT_FALSE(blocking.get());
  EXPECT_EQ(laneStart.get(), 1);
  EXPECT_TRUE(ShutdownAsyncLane(lane));
  // Reported, not asserted: a loaded machine stretches it.
  RecordProperty("abortMilliseconds",
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
  std::vector<AsyncCompletion> done;
  ASSERT_EQ(TakeCompletions(lane, done), 1);
  EXPECT_EQ(done[0].ok, 0);
  EXPECT_EQ(done[0].status, 0);

  ResumeHttpTransfers();
  auto last = std::async(std::launch::async, [] {
    HttpDeadlineScope bounded(500);
    std::string response;
    return HttpPost(kDefaultApiHost, 443, "/api/claims/releaseAll", "{}", response, "T1");
  });
  if (!ended(last)) {
    HoldTrustStoreParsesForTest(false);
    FAIL() << "the last request of an unload waited for a parse of the certificates";
  }
  EXPECT_FALSE(last.get());
  EXPECT_TRUE(service_->requests(since).empty()) << service_->RequestTrail();

  HoldTrustStoreParsesForTest(false);
  std::string body;
  EXPECT_TRUE(HttpGet(kDefaultApiHost, 443, "/api/version", body, ""));
}

// The last request of an unload runs on the host's thread, which never
// reads a certificate bundle: with no store built for its CA file it goes
// nowhere and says so; once the workers built one, it goes out.
TEST_F(Unloading, TheLastRequestOfAnUnloadUsesOnlyAStoreBuiltBefore) {
  const TempDir dir;
  const std::string caCopy = dir.File("ca.pem");
  std::filesystem::copy_file(service_->caFile(), caCopy);
  route_.emplace(service_->connectTo(), caCopy);
  const auto lastRequest = [] {
    HttpDeadlineScope bounded(LastRequestBudgetMs());
    const BuiltTrustOnlyScope builtOnly;
    std::string response;
    const bool sent = HttpPost(kDefaultApiHost, 443, "/api/claims/releaseAll", "{}", response, "T1");
    return std::pair{sent, builtOnly.Refused()};
  };
  const std::uint64_t since = service_->lastSeq();
  const int built = LentTrustStoresBuiltForTest();
  EXPECT_EQ(lastRequest(), std::pair(false, true));
  EXPECT_EQ(LentTrustStoresBuiltForTest(), built);
  EXPECT_TRUE(service_->requests(since).empty()) << service_->RequestTrail();

  std::string body;
  ASSERT_TRUE(HttpGet(kDefaultApiHost, 443, "/api/version", body, ""));
  // A new connection, so the store the GET gave back is what it borrows.
  ClosePooledConnectionsForTest();
  EXPECT_EQ(lastRequest(), std::pair(true, false));
  EXPECT_EQ(service_->RequestsTo("POST", "/api/claims/releaseAll", since).size(), 1u);
}

}  // namespace
