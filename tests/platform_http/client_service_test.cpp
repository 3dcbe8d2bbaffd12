// The HTTPS client against the local service over verified TLS: what goes out
// on each kind of request, what comes back, and how it weathers every fault
// the service can be told to produce.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include <poll.h>

#include "platform/http/connection_pool.h"
#include "platform/http/http_request.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/https_client.h"
#include "platform/http/service_address.h"
#include "platform/http/tls_refusal.h"
#include "platform/http/trust_store.h"
#include "support/busy_machine.h"
#include "support/local_service.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

const std::string kHost = kDefaultApiHost;

class ClientAgainstService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { service_ = new LocalService(); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs);
    // A connection an earlier test left idle may have been closed by the
    // service meanwhile; one that dies on reuse would take up the request's
    // second attempt.
    ClosePooledConnectionsForTest();
    // A certificate refused in an earlier case would hold every request of
    // this one back for its wait.
    ResetTlsRefusalsForTest();
    service_->clearFaults();
    since_ = service_->lastSeq();
    route_.emplace(*service_);
  }
  void TearDown() override { SetHttpTimeoutsForTest(0, 0, 0); }

  // Requests the service received during this test.
  json Received() const { return service_->requests(since_); }

  static LocalService* service_;
  std::uint64_t since_ = 0;
  std::optional<ScopedServiceRoute> route_;
};

LocalService* ClientAgainstService::service_ = nullptr;

// --- what goes out -----------------------------------------------------------

TEST_F(ClientAgainstService, HeaderSetsOfEachKindOfRequest) {
  std::string response;
  int status = 0;
  ASSERT_TRUE(HttpGet(kHost, 443, "/api/version?platform=revadirid", response, ""));
  HttpGetWithHeaders(kHost, 443, "/api/holds/KROC", response, "T1", "\"e1\"", &status, nullptr,
                     nullptr, nullptr);
  ASSERT_TRUE(HttpPost(kHost, 443, "/api/claims/releaseAll", "{\"scope\":\"s\"}", response, "T1"));
  HttpPost(kHost, 443, "/api/claims/releaseAll", "{}", response, "");
  HttpPost(kHost, 443, "/api/claims/releaseAll", "", response, "T1");

  const json common = {{"host", "api.varnoke.example"},
                       {"user-agent", "Varnoke/1.0"},
                       {"accept-encoding", "gzip, deflate"}};
  json get = common;
  json conditional = common;
  conditional.update({{"authorization", "Bearer T1"}, {"if-none-match", "\"e1\""}});
  json postWithToken = common;
  postWithToken.update({{"authorization", "Bearer T1"},
                        {"content-type", "application/json"},
                        {"content-length", "13"}});
  json postWithoutToken = common;
  postWithoutToken.update({{"content-type", "application/json"}, {"content-length", "2"}});
  json emptyPost = common;
  emptyPost.update({{"authorization", "Bearer T1"}, {"content-length", "0"}});

  const json received = Received();
  ASSERT_EQ(received.size(), 5u);
  EXPECT_EQ(received[0]["headers"], get);
  EXPECT_EQ(received[0]["query"], "platform=revadirid");
  EXPECT_EQ(received[1]["headers"], conditional);
  EXPECT_EQ(received[2]["headers"], postWithToken);
  EXPECT_EQ(received[2]["body"], "{\"scope\":\"s\"}");
  EXPECT_EQ(received[3]["headers"], postWithoutToken);
  EXPECT_EQ(received[4]["headers"], emptyPost);
  EXPECT_EQ(received[4]["body"], "");
}

// --- what comes back ---------------------------------------------------------

TEST_F(ClientAgainstService, EntityTagRevalidationGivesNotModified) {
  std::string body, etag, mapRevision = "stale";
  int status = 0, retryAfter = -1;
  ASSERT_TRUE(HttpGetWithHeaders(kHost, 443, "/api/holds/KROC", body, "T1", "", &status, &etag,
                                 &mapRevision, &retryAfter));
  EXPECT_EQ(status, 200);
  EXPECT_FALSE(etag.empty());
  EXPECT_EQ(mapRevision, "m-ed934b791b30");
  EXPECT_EQ(retryAfter, 0);
  const json holds = json::parse(body);  // decoded from whatever encoding it came in
  EXPECT_TRUE(holds.at("holds").is_array());

  std::string again = "old";
  std::string etagAgain;
  EXPECT_FALSE(HttpGetWithHeaders(kHost, 443, "/api/holds/KROC", again, "T1", etag, &status,
                                  &etagAgain, nullptr, nullptr));
  EXPECT_EQ(status, 304);
  EXPECT_EQ(etagAgain, etag);
  EXPECT_EQ(again, "");
}

TEST_F(ClientAgainstService, UnauthorizedKeepsItsJsonBody) {
  service_->tokens({{"token", "GONE"}, {"callsign", "KROC_TWR"}, {"state", "revoked"}});
  std::string body;
  int status = 0;
  EXPECT_FALSE(HttpGetWithHeaders(kHost, 443, "/api/holds/KROC", body, "GONE", "", &status, nullptr,
                                  nullptr, nullptr));
  EXPECT_EQ(status, 401);
  EXPECT_EQ(json::parse(body), json({{"code", "AUTH_INVALID"}}));

  int postStatus = 0;
  EXPECT_FALSE(HttpPost(kHost, 443, "/api/status/KROC", R"({"id":"A1","on":false})", body, "GONE",
                        &postStatus));
  EXPECT_EQ(postStatus, 401);
  EXPECT_EQ(json::parse(body), json({{"code", "AUTH_INVALID"}}));
}

TEST_F(ClientAgainstService, ReadsMapRevisionAndRetryAfter) {
  service_->addFault({{"path", "/api/holds/KROC"},
                      {"status", 503},
                      {"headers", {{"Retry-After", "120"}, {"X-VRN-Map-Revision", "r7"}, {"ETag", "\"t\""}}},
                      {"body", {{"error", "busy"}}}});
  std::string body, etag, mapRevision;
  int status = 0, retryAfter = 0;
  EXPECT_FALSE(HttpGetWithHeaders(kHost, 443, "/api/holds/KROC", body, "T1", "", &status, &etag,
                                  &mapRevision, &retryAfter));
  EXPECT_EQ(status, 503);
  EXPECT_EQ(retryAfter, 120);
  EXPECT_EQ(mapRevision, "r7");
  EXPECT_EQ(etag, "\"t\"");
  EXPECT_EQ(json::parse(body), json({{"error", "busy"}}));
}

TEST_F(ClientAgainstService, ValuesBeyondTheirLimitsGiveEmptyResults) {
  service_->addFault({{"path", "/api/holds/KROC"},
                      {"status", 503},
                      {"headers",
                       {{"Retry-After", std::string(128, '1')},
                        {"X-VRN-Map-Revision", std::string(256, 'r')},
                        {"ETag", std::string(256, 'e')}}}});
  service_->addFault({{"path", "/api/holds/LZIB"}, {"status", 429}, {"headers", {{"Retry-After", "99999999999999"}}}});
  std::string body, etag = "x", mapRevision = "x";
  int status = 0, retryAfter = -1;
  HttpGetWithHeaders(kHost, 443, "/api/holds/KROC", body, "T1", "", &status, &etag, &mapRevision,
                     &retryAfter);
  EXPECT_EQ(status, 503);
  EXPECT_EQ(etag, "");
  EXPECT_EQ(mapRevision, "");
  EXPECT_EQ(retryAfter, 0);

  HttpGetWithHeaders(kHost, 443, "/api/holds/LZIB", body, "T1", "", &status, nullptr, nullptr,
                     &retryAfter);
  EXPECT_EQ(status, 429);
  EXPECT_EQ(retryAfter, 300);
}

TEST_F(ClientAgainstService, WithoutTheCaFileTheCertificateIsRefused) {
  ScopedServiceRoute noCa(service_->connectTo(), "");
  std::string body = "old";
  int status = -1;
  EXPECT_FALSE(HttpGetWithHeaders(kHost, 443, "/api/version?platform=revadirid", body, "", "", &status,
                                  nullptr, nullptr, nullptr));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(body, "");
  EXPECT_TRUE(Received().empty());
}

// The certificates are parsed once and kept, whatever thread opens the next
// connection: a new connection costs its handshake, not another parse. Seen
// here by the CA file going away after the first connection: the next ones,
// on this thread and on another, still trust the service.
TEST_F(ClientAgainstService, ANewConnectionDoesNotReadTheCertificatesAgain) {
  const TempDir dir;
  const std::string caCopy = dir.File("ca.pem");
  std::filesystem::copy_file(service_->caFile(), caCopy);
  ScopedServiceRoute copied(service_->connectTo(), caCopy);
  std::string body;
  ASSERT_TRUE(HttpGet(kHost, 443, "/api/version?platform=revadirid", body, ""));
  std::filesystem::remove(caCopy);
  ClosePooledConnectionsForTest();
  EXPECT_TRUE(HttpGet(kHost, 443, "/api/version?platform=revadirid", body, ""));
  ClosePooledConnectionsForTest();
  bool ok = false;
  std::thread([&] { ok = HttpGet(kHost, 443, "/api/version?platform=revadirid", body, ""); }).join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(Received().size(), 3u);
}

// A store verifies one handshake at a time: a connection opened while
// another one's transfer still runs gets a store of its own, and after that
// the two serve every new connection, on any thread, without a third.
TEST_F(ClientAgainstService, ConnectionsOpenedAtOnceVerifyWithStoresOfTheirOwn) {
  const TempDir dir;
  const std::string caCopy = dir.File("ca.pem");
  std::filesystem::copy_file(service_->caFile(), caCopy);
  ScopedServiceRoute copied(service_->connectTo(), caCopy);
  const int builtBefore = LentTrustStoresBuiltForTest();
  StartedHttpPostPtr post = StartHttpPost(kHost, 443, "/api/claims/releaseAll", "{}", "T1");
  std::string body;
  bool ok = false;
  std::thread([&] { ok = HttpGet(kHost, 443, "/api/version?platform=revadirid", body, ""); }).join();
  EXPECT_TRUE(ok);
  std::string response;
  EXPECT_TRUE(FinishHttpPost(*post, response));
  EXPECT_EQ(LentTrustStoresBuiltForTest() - builtBefore, 2);

  for (int i = 0; i < 3; ++i) {
    ClosePooledConnectionsForTest();
    std::thread([&] { ok = HttpGet(kHost, 443, "/api/version?platform=revadirid", body, ""); }).join();
    EXPECT_TRUE(ok);
    ClosePooledConnectionsForTest();
    EXPECT_TRUE(HttpGet(kHost, 443, "/api/version?platform=revadirid", body, ""));
  }
  EXPECT_EQ(LentTrustStoresBuiltForTest() - builtBefore, 2);
  EXPECT_EQ(Received().size(), 8u);
}

TEST_F(ClientAgainstService, LargeUploadGoesOutWhole) {
  // Above 1 MiB, where libcurl would otherwise wait for a 100-continue.
  const std::string body = json({{"scope", std::string(1280 * 1024, 's')}}).dump();
  std::string response;
  int status = 0;
  ASSERT_TRUE(HttpPost(kHost, 443, "/api/claims/releaseAll", body, response, "T1", &status));
  EXPECT_EQ(status, 200);
  const json received = Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["body"].get<std::string>().size(), body.size());
  EXPECT_FALSE(received[0]["headers"].contains("expect"));
}

TEST_F(ClientAgainstService, ConcurrentRequestsEachGetTheirAnswer) {
  constexpr int kThreads = 6;
  constexpr int kRequests = 15;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kRequests; ++i) {
        std::string body;
        const std::string icao = (t + i) % 2 ? "KROC" : "LZIB";
        if (!HttpGet(kHost, 443, "/api/status/" + icao, body, "T1") ||
            json::parse(body).value("mapRev", "").empty()) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Received().size(), static_cast<std::size_t>(kThreads * kRequests));
  // Connections are kept for reuse, at most one per request that ran at once.
  EXPECT_LE(PooledConnectionCountForTest(), static_cast<std::size_t>(kThreads));
}

// --- every fault kind --------------------------------------------------------

TEST_F(ClientAgainstService, FaultStatusAndBodyReachTheCaller) {
  service_->addFault({{"path", "/api/version"}, {"status", 500}, {"body", {{"error", "x"}}}});
  service_->addFault({{"path", "/api/version"}, {"status", 200}, {"body", "not json"}});
  std::string body;
  EXPECT_FALSE(HttpGet(kHost, 443, "/api/version?platform=revadirid", body, ""));
  EXPECT_EQ(json::parse(body), json({{"error", "x"}}));
  EXPECT_TRUE(HttpGet(kHost, 443, "/api/version?platform=revadirid", body, ""));
  EXPECT_EQ(body, "not json");
  EXPECT_TRUE(HttpGet(kHost, 443, "/api/version?platform=revadirid", body, ""));
  EXPECT_EQ(json::parse(body).at("version"), "1.6.2");
  const json received = Received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0]["status"], 500);
  EXPECT_EQ(received[1]["status"], 200);
}

TEST_F(ClientAgainstService, FaultRulesMatchMethodAndPathPrefix) {
  service_->addFault({{"method", "GET"}, {"path", "/api/holds/*"}, {"status", 503}, {"count", 2}});
  std::string body;
  int status = 0;
  HttpGetWithHeaders(kHost, 443, "/api/holds/KROC", body, "T1", "", &status, nullptr, nullptr, nullptr);
  EXPECT_EQ(status, 503);
  HttpPost(kHost, 443, "/api/holds/LZIB", "{}", body, "T1", &status);
  EXPECT_EQ(status, 405);  // a POST is no match
  HttpGetWithHeaders(kHost, 443, "/api/holds/LZIB", body, "T1", "", &status, nullptr, nullptr, nullptr);
  EXPECT_EQ(status, 503);
  HttpGetWithHeaders(kHost, 443, "/api/holds/LZIB", body, "T1", "", &status, nullptr, nullptr, nullptr);
  EXPECT_EQ(status, 200);  // the rule is used up
}

TEST_F(ClientAgainstService, DroppedConnectionIsTriedOnceMore) {
  service_->addFault({{"path", "/api/version"}, {"drop", true}, {"count", 1}});
  std::string body;
  EXPECT_TRUE(HttpGet(kHost, 443, "/api/version?platform=revadirid", body, ""));
  json received = Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0]["status"], 0);
  EXPECT_EQ(received[1]["status"], 200);

  since_ = service_->lastSeq();
  service_->addFault({{"path", "/api/version"}, {"drop", true}, {"count", 5}});
  int status = -1;
  body = "old";
  EXPECT_FALSE(HttpGetWithHeaders(kHost, 443, "/api/version", body, "", "", &status, nullptr, nullptr,
                                  nullptr));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(body, "");
  EXPECT_EQ(Received().size(), 2u);  // exactly one more attempt, not more
}

// --- a POST begun on one thread and ended on another -------------------------

// The socket of the kept connection an attempt begun on this thread went out
// on, as the client's start names it to its hook; -1 until then, and when
// the start already read the whole answer.
class BegunOnKeptSocket {
 public:
  BegunOnKeptSocket() {
    socket_.store(-1);
    SetAttemptBegunHookForTest(&Note);
  }
  ~BegunOnKeptSocket() { SetAttemptBegunHookForTest(nullptr); }
  BegunOnKeptSocket(const BegunOnKeptSocket&) = delete;
  BegunOnKeptSocket& operator=(const BegunOnKeptSocket&) = delete;

  // Waits until the answer is in that socket (60 s at most); true at once
  // when the start read it.
  bool AwaitAnswer() const {
    const int socket = socket_.load();
    if (socket < 0) return true;
    // The service sends an answer's head and body in one segment.
    pollfd answer{socket, POLLIN, 0};
    return poll(&answer, 1, 60'000) == 1;
  }

 private:
  static void Note(int socket) { socket_.store(socket); }
  inline static std::atomic<int> socket_{-1};
};

TEST_F(ClientAgainstService, APostStartedOnAKeptConnectionIsOutAndFinishesOnAnotherThread) {
  std::string response;
  ASSERT_TRUE(HttpPost(kHost, 443, "/api/claims/releaseAll", "{}", response, "T1"));  // the connection kept
  since_ = service_->lastSeq();
  StartedHttpPostPtr post = StartHttpPost(kHost, 443, "/api/claims/releaseAll", R"({"scope":"s"})", "T1");
  // Out whole before the start returned: the service answers it while no
  // thread drives the transfer.
  ASSERT_TRUE(service_->WaitForRequests("/api/claims/releaseAll", 1, since_, 200)) << service_->RequestTrail();
  bool ok = false;
  int status = 0;
  bool wentOut = false;
  std::thread([&] { ok = FinishHttpPost(*post, response, &status, &wentOut); }).join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(wentOut);
  const json received = Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0]["body"], R"({"scope":"s"})");
}

// The thread that finishes a started POST may be kept off the CPU for longer
// than every limit of the transfer while the answer waits in the socket:
// read then, it is whole, and the POST succeeds.
TEST_F(ClientAgainstService, AnAnswerInWholeIsNotFailedForBeingReadAfterTheLimits) {
  std::string response;
  ASSERT_TRUE(HttpPost(kHost, 443, "/api/claims/releaseAll", "{}", response, "T1"));  // the connection kept
  constexpr int kLimitMs = 200;
  SetHttpTimeoutsForTest(kLimitMs, kLimitMs, kLimitMs);
  const auto started = std::chrono::steady_clock::now();
  const BegunOnKeptSocket begun;
  StartedHttpPostPtr post = StartHttpPost(kHost, 443, "/api/claims/releaseAll", R"({"scope":"s"})", "T1");
  ASSERT_TRUE(begun.AwaitAnswer()) << "the answer never came in";
  // Past connecting, sending and waiting for the answer together, and more.
  std::this_thread::sleep_until(started + std::chrono::milliseconds(4 * kLimitMs));
  int status = 0;
  EXPECT_TRUE(FinishHttpPost(*post, response, &status));
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(json::parse(response, nullptr, false).is_object()) << response;
}

TEST_F(ClientAgainstService, APostStartedOnANewConnectionStillGoesOutOnce) {
  // SetUp closed every kept connection: the handshake needs the service's
  // answers first, so the finish drives it.
  StartedHttpPostPtr post = StartHttpPost(kHost, 443, "/api/claims/releaseAll", "{}", "T1");
  std::string response;
  int status = 0;
  EXPECT_TRUE(FinishHttpPost(*post, response, &status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(Received().size(), 1u);
}

TEST_F(ClientAgainstService, AStartedPostNeverFinishedGivesUpItsConnection) {
  std::string response;
  ASSERT_TRUE(HttpPost(kHost, 443, "/api/claims/releaseAll", "{}", response, "T1"));
  StartedHttpPostPtr post = StartHttpPost(kHost, 443, "/api/claims/releaseAll", "{}", "T1");
  post.reset();
  // Its connection, left halfway through a request, is not used again.
  EXPECT_TRUE(HttpPost(kHost, 443, "/api/claims/releaseAll", "{}", response, "T1"));
  EXPECT_TRUE(json::parse(response).is_object());
}

TEST_F(ClientAgainstService, ARefusedPostNeverStarts) {
  StartedHttpPostPtr post = StartHttpPost(kHost, 443, "/api/claims/releaseAll", "{}", "T\n1");
  std::string response = "old";
  int status = -1;
  bool wentOut = true;
  EXPECT_FALSE(FinishHttpPost(*post, response, &status, &wentOut));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(wentOut);
  EXPECT_TRUE(Received().empty());
}

TEST_F(ClientAgainstService, TruncatedBodyIsAFailedReadWithoutRetry) {
  service_->addFault({{"path", "/api/runways/KROC"}, {"truncate", true}});
  std::string body = "old";
  int status = 0;
  EXPECT_FALSE(HttpGetWithHeaders(kHost, 443, "/api/runways/KROC", body, "", "", &status, nullptr,
                                  nullptr, nullptr));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "");
  EXPECT_EQ(Received().size(), 1u);
  // The next request goes through as usual.
  EXPECT_TRUE(HttpGet(kHost, 443, "/api/runways/KROC", body, ""));
  EXPECT_TRUE(json::parse(body).at("runways").is_array());
}

TEST_F(ClientAgainstService, DelayWithinTheReceiveTimeOutIsWaitedFor) {
  service_->addFault({{"path", "/api/version"}, {"delayMs", 300}});
  std::string body;
  EXPECT_TRUE(HttpGet(kHost, 443, "/api/version?platform=revadirid", body, ""));
  EXPECT_EQ(json::parse(body).at("version"), "1.6.2");
}

TEST_F(ClientAgainstService, DelayBeyondTheReceiveTimeOutIsNoAnswer) {
  // Long enough that a busy service has logged the request before the client
  // gives up on it, and well below the delay.
  SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, 1500);
  service_->addFault({{"path", "/api/version"}, {"delayMs", 6000}, {"count", 2}});
  std::string body;
  int status = -1;
  EXPECT_FALSE(HttpGetWithHeaders(kHost, 443, "/api/version", body, "", "", &status, nullptr, nullptr,
                                  nullptr));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Received().size(), 2u);
}

}  // namespace
