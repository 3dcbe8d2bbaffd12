// The HTTPS client against a scripted TLS listener: the exact bytes it sends,
// how many connections it opens when peers misbehave, and how it reads
// replies that no well-behaved service would send.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/http/connection_pool.h"
#include "platform/http/http_abort.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/tls_refusal.h"
#include "platform/sys/clock.h"
#include "platform/http/http_request.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/https_client.h"
#include "platform/http/service_address.h"
#include "scripted_tls_server.h"
#include "support/busy_machine.h"
#include "support/local_service.h"

namespace {

const std::string kApiHost = kDefaultApiHost;

std::mutex diagnosticsMutex;
std::vector<std::string> diagnostics;  // guarded by diagnosticsMutex

void CollectDiagnostic(const std::string& line) {
  std::lock_guard<std::mutex> lock(diagnosticsMutex);
  diagnostics.push_back(line);
}

std::string Compress(const std::string& text, int windowBits) {
  z_stream z{};
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Reply(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

class ClientOnTheWire : public ::testing::Test {
 protected:
  // The service is here for its throw-away CA and certificate only.
  static void SetUpTestSuite() { service_ = new LocalService(); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs);
    server_.emplace(service_->certFile(), service_->keyFile());
    route_.emplace(server_->connectTo(), service_->caFile());
    std::lock_guard<std::mutex> lock(diagnosticsMutex);
    diagnostics.clear();
  }
  void TearDown() override {
    SetHttpTimeoutsForTest(0, 0, 0);
    SetHttpDiagnosticHook(nullptr);
    route_.reset();
    ClosePooledConnectionsForTest();
    server_.reset();
  }

  static LocalService* service_;
  std::optional<ScriptedTlsServer> server_;
  std::optional<ScopedServiceRoute> route_;
};

LocalService* ClientOnTheWire::service_ = nullptr;

TEST_F(ClientOnTheWire, HeadersGoOutInTheirOrder) {
  std::string body;
  int status = 0;
  HttpGetWithHeaders(kApiHost, 443, "/api/holds/KROC", body, "T1", "\"e1\"", &status, nullptr, nullptr,
                     nullptr);
  HttpPost(kApiHost, 443, "/api/status/KROC", "{\"id\":\"A1\",\"on\":true}", body, "T1");
  HttpPost(kApiHost, 443, "/api/claims/releaseAll", "", body, "");
  HttpGet(kApiHost, 443, "/api/version?platform=revadirid", body, "");

  const std::string common =
      "Host: api.varnoke.example\r\nUser-Agent: Varnoke/1.0\r\nAccept-Encoding: gzip, deflate\r\n";
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0], "GET /api/holds/KROC HTTP/1.1\r\n" + common +
                             "Authorization: Bearer T1\r\nIf-None-Match: \"e1\"\r\n\r\n");
  EXPECT_EQ(requests[1], "POST /api/status/KROC HTTP/1.1\r\n" + common +
                             "Content-Type: application/json\r\nAuthorization: Bearer T1\r\n"
                             "Content-Length: 21\r\n\r\n{\"id\":\"A1\",\"on\":true}");
  EXPECT_EQ(requests[2], "POST /api/claims/releaseAll HTTP/1.1\r\n" + common +
                             "Content-Length: 0\r\n\r\n");
  EXPECT_EQ(requests[3], "GET /api/version?platform=revadirid HTTP/1.1\r\n" + common + "\r\n");
  // All on one kept connection.
  EXPECT_EQ(server_->connections(), 1);
}

// A kept handle keeps its header list between requests: each request still
// carries exactly its own token and entity tag, whatever the one before it
// carried, also on the new connection that follows one that failed.
TEST_F(ClientOnTheWire, EachRequestOnAKeptHandleCarriesItsOwnHeaders) {
  const std::string common =
      "Host: api.varnoke.example\r\nUser-Agent: Varnoke/1.0\r\nAccept-Encoding: gzip, deflate\r\n";
  const std::string command = "{\"id\":\"A1\",\"on\":true}";
  const std::string commandHead = "POST /api/status/KROC HTTP/1.1\r\n" + common + "Content-Type: application/json\r\n";
  const std::string commandTail = "Content-Length: 21\r\n\r\n" + command;
  struct Step {
    const char* name;
    bool post;
    std::string token;
    std::string ifNoneMatch;
    bool dropConnection;  // the peer closes without an answer: no response
    std::string expected;
  } steps[] = {
      {"first token", true, "T1", "", false, commandHead + "Authorization: Bearer T1\r\n" + commandTail},
      {"token changed", true, "T2", "", false, commandHead + "Authorization: Bearer T2\r\n" + commandTail},
      {"entity tag", false, "T2", "\"e1\"", false,
       "GET /api/holds/KROC HTTP/1.1\r\n" + common + "Authorization: Bearer T2\r\nIf-None-Match: \"e1\"\r\n\r\n"},
      {"no entity tag", false, "T2", "", false,
       "GET /api/holds/KROC HTTP/1.1\r\n" + common + "Authorization: Bearer T2\r\n\r\n"},
      {"dropped unanswered", true, "T3", "", true, commandHead + "Authorization: Bearer T3\r\n" + commandTail},
      {"after the failure, token changed", true, "T4", "", false,
       commandHead + "Authorization: Bearer T4\r\n" + commandTail},
      {"token cleared", false, "", "", false, "GET /api/holds/KROC HTTP/1.1\r\n" + common + "\r\n"},
  };
  std::vector<std::string> expected;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.dropConnection) server_->QueueReply({"", true});
    std::string body;
    int status = -1;
    const bool ok = step.post ? HttpPost(kApiHost, 443, "/api/status/KROC", command, body, step.token, &status)
                              : HttpGetWithHeaders(kApiHost, 443, "/api/holds/KROC", body, step.token,
                                                   step.ifNoneMatch, &status, nullptr, nullptr, nullptr);
    EXPECT_EQ(ok, !step.dropConnection);
    EXPECT_EQ(status, step.dropConnection ? 0 : 200);
    expected.push_back(step.expected);
  }
  EXPECT_EQ(server_->requests(), expected);
  // One kept connection up to the failure, another one after it (libcurl
  // may open one in between for the POST it must not send again).
  const std::vector<int> connections = server_->requestConnections();
  ASSERT_EQ(connections.size(), 7u);
  std::vector<int> expectedConnections(5, connections[0]);
  expectedConnections.insert(expectedConnections.end(), 2, connections[5]);
  EXPECT_EQ(connections, expectedConnections);
  EXPECT_GT(connections[5], connections[4]);
}

TEST_F(ClientOnTheWire, PeerThatClosesAtOnceGetsExactlyTwoConnections) {
  server_->CloseEveryConnectionAtOnce();
  std::string body = "old", etag = "old", mapRevision = "old";
  int status = -1, retryAfter = -1;
  EXPECT_FALSE(HttpGetWithHeaders(kApiHost, 443, "/api/holds/KROC", body, "T1", "", &status, &etag,
                                  &mapRevision, &retryAfter));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(body, "");
  EXPECT_EQ(etag, "");
  EXPECT_EQ(mapRevision, "");
  EXPECT_EQ(retryAfter, 0);
  EXPECT_EQ(server_->connections(), 2);

  int postStatus = -1;
  EXPECT_FALSE(HttpPost(kApiHost, 443, "/api/claims/releaseAll", "{}", body, "T1", &postStatus));
  EXPECT_EQ(postStatus, 0);
  EXPECT_EQ(server_->connections(), 4);
}

TEST_F(ClientOnTheWire, ReplyCutShortIsAFailedReadOnOneConnection) {
  server_->QueueReply({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", true});
  std::string body = "old";
  int status = 0;
  EXPECT_FALSE(HttpGetWithHeaders(kApiHost, 443, "/api/holds/KROC", body, "T1", "", &status, nullptr,
                                  nullptr, nullptr));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "");
  EXPECT_EQ(server_->connections(), 1);
  EXPECT_EQ(server_->requests().size(), 1u);
}

TEST_F(ClientOnTheWire, ErrorRepliesKeepTheConnection) {
  server_->QueueReply({Reply("500 Internal Server Error", "", "{\"error\":\"x\"}")});
  server_->QueueReply({Reply("404 Not Found", "", "")});
  std::string body;
  EXPECT_FALSE(HttpGet(kApiHost, 443, "/a", body, ""));
  EXPECT_EQ(body, "{\"error\":\"x\"}");
  // Each body replaces the last in the caller's text, which the next read
  // fills again.
  EXPECT_FALSE(HttpGet(kApiHost, 443, "/b", body, ""));
  EXPECT_EQ(body, "");
  EXPECT_TRUE(HttpGet(kApiHost, 443, "/c", body, ""));
  EXPECT_EQ(body, "{}");
  EXPECT_EQ(server_->connections(), 1);
  EXPECT_EQ(server_->requestConnections(), (std::vector<int>{1, 1, 1}));
}

TEST_F(ClientOnTheWire, ConnectionClosedWhileIdleIsReplacedWithoutFailing) {
  server_->QueueReply({Reply("200 OK", "", "{}"), true});
  std::string body;
  ASSERT_TRUE(HttpGet(kApiHost, 443, "/a", body, ""));
  ASSERT_TRUE(HttpGet(kApiHost, 443, "/b", body, ""));
  EXPECT_EQ(server_->requestConnections(), (std::vector<int>{1, 2}));
}

// A server ends a kept connection it no longer wants (its keep-alive time
// ran out) with the TLS close notice. Whatever comes next, a POST above all,
// goes out once on a new connection and gets its answer.
TEST_F(ClientOnTheWire, AKeptConnectionThePeerClosedIsNotUsedAgain) {
  for (const bool closeNotice : {true, false}) {
    SCOPED_TRACE(closeNotice ? "with the close notice" : "without it");
    ClosePooledConnectionsForTest();
    const int connections = server_->connections();
    std::string body;
    server_->QueueReply({Reply("200 OK", "", "{}"), true, 0, closeNotice});
    ASSERT_TRUE(HttpGet(kApiHost, 443, "/first", body, ""));
    // The close of this connection, not only of the last round's (closed by
    // the client just now, and counted by the server when it gets to it),
    // is in the client's socket: a POST written before it arrives is lost.
    ASSERT_TRUE(server_->AwaitAllClosed());
    const std::size_t before = server_->requests().size();
    int status = 0;
    EXPECT_TRUE(HttpPost(kApiHost, 443, "/api/ftg/KROC/window", "{}", body, "T1", &status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(server_->requests().size(), before + 1);
    EXPECT_EQ(server_->connections(), connections + 2);
  }
}

// A thread that must not wait for the network (a click's) gets only a
// connection kept open and idle, and the POST goes out on it as on any
// other; a reservation dropped unused leaves it to the next request.
TEST_F(ClientOnTheWire, AKeptConnectionCanBeReservedForAPost) {
  std::string body;
  ASSERT_TRUE(HttpGet(kApiHost, 443, "/a", body, ""));
  StartedHttpPostPtr post = ReserveKeptHttpPost(kApiHost, 443);
  ASSERT_NE(post, nullptr);
  StartHttpPost(*post, "/api/status/KROC", "{}", "T1");
  int status = 0;
  EXPECT_TRUE(FinishHttpPost(*post, body, &status));
  EXPECT_EQ(status, 200);
  ASSERT_NE(ReserveKeptHttpPost(kApiHost, 443), nullptr);  // and dropped
  EXPECT_TRUE(HttpGet(kApiHost, 443, "/b", body, ""));
  EXPECT_EQ(server_->requestConnections(), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(server_->requests()[1].rfind("POST /api/status/KROC HTTP/1.1\r\n", 0), 0u) << server_->requests()[1];
}

// A reservation dropped unused (a click whose command the lane sends after
// all) does not make the connection younger: once it has been idle as long
// as libcurl keeps connections, counted from its last request, it is not
// reserved again.
TEST_F(ClientOnTheWire, AReservationDroppedUnusedLeavesTheConnectionsAge) {
  std::string body;
  ASSERT_TRUE(HttpGet(kApiHost, 443, "/a", body, ""));
  AgeIdleConnectionsForTest(kKeptConnectionMaxIdleSeconds - 3);
  ASSERT_NE(ReserveKeptHttpPost(kApiHost, 443), nullptr);  // and dropped
  AgeIdleConnectionsForTest(3);
  EXPECT_EQ(ReserveKeptHttpPost(kApiHost, 443), nullptr);
}

// Without a connection that libcurl would use again there is nothing to
// reserve, and the reservation opens none: the POST is then another
// thread's to send, on a new connection.
TEST_F(ClientOnTheWire, NoConnectionIsReservedWhereNoneIsKept) {
  struct Case {
    const char* name;
    std::optional<ScriptedTlsServer::Reply> lastReply;  // none: no request was made
  };
  const Case cases[] = {
      {"none made yet", std::nullopt},
      {"the peer closed it while idle", ScriptedTlsServer::Reply{Reply("200 OK", "", "{}"), true, 0, true}},
      {"its last answer closed it", ScriptedTlsServer::Reply{Reply("200 OK", "Connection: close\r\n", "{}")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClosePooledConnectionsForTest();
    std::string body;
    if (c.lastReply) {
      server_->QueueReply(*c.lastReply);
      ASSERT_TRUE(HttpGet(kApiHost, 443, "/first", body, ""));
      // The close of this connection, not only of the last case's, is in
      // the client's socket.
      ASSERT_TRUE(server_->AwaitAllClosed());
    }
    const int connections = server_->connections();
    EXPECT_EQ(ReserveKeptHttpPost(kApiHost, 443), nullptr);
    int status = 0;
    EXPECT_TRUE(HttpPost(kApiHost, 443, "/api/status/KROC", "{}", body, "T1", &status));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(server_->connections(), connections + 1);
  }
}

// The peer closes the kept connection (its keep-alive ran out) after it was
// reserved and before the POST begins on it: the POST does not go out there,
// where it would be lost unanswered and could not be sent again, but on a
// new connection, once, and succeeds.
TEST_F(ClientOnTheWire, APostReservedOnAConnectionThePeerThenClosedGoesOutOnANewOne) {
  std::string body;
  ASSERT_TRUE(HttpGet(kApiHost, 443, "/first", body, ""));
  StartedHttpPostPtr post = ReserveKeptHttpPost(kApiHost, 443);
  ASSERT_NE(post, nullptr);
  server_->CloseIdleConnections();
  ASSERT_TRUE(server_->AwaitAllClosed());

  StartHttpPost(*post, "/api/status/KROC", R"({"id":"B1","on":true})", "T1");
  std::string response;
  int status = 0;
  bool wentOut = false;
  EXPECT_TRUE(FinishHttpPost(*post, response, &status, &wentOut));
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(wentOut);
  const std::vector<std::string> requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].rfind("POST /api/status/KROC ", 0), 0u) << requests[1];
  EXPECT_EQ(server_->requestConnections(), (std::vector<int>{1, 2}));
}

TEST_F(ClientOnTheWire, AnotherHostRetiresTheIdleConnection) {
  std::string body;
  ASSERT_TRUE(HttpGet("api.varnoke.example", 443, "/a", body, ""));
  ASSERT_TRUE(HttpGet("varnoke.example", 443, "/b", body, ""));
  ASSERT_TRUE(HttpGet("api.varnoke.example", 443, "/c", body, ""));
  EXPECT_EQ(server_->requestConnections(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(PooledConnectionCountForTest(), 1u);
}

TEST_F(ClientOnTheWire, ConnectionRetiredWhileBusyClosesWhenItsRequestEnds) {
  server_->QueueReply({Reply("200 OK", "", "{}"), false, 800});
  std::string slowBody;
  bool slowOk = false;
  std::thread slow([&] { slowOk = HttpGet("api.varnoke.example", 443, "/slow", slowBody, ""); });
  for (int i = 0; i < 1000 && server_->requests().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string body;
  EXPECT_TRUE(HttpGet("varnoke.example", 443, "/other", body, ""));
  slow.join();
  EXPECT_TRUE(slowOk);
  EXPECT_EQ(PooledConnectionCountForTest(), 1u);
  EXPECT_TRUE(HttpGet("api.varnoke.example", 443, "/again", body, ""));
  EXPECT_EQ(server_->requestConnections(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ClientOnTheWire, GzipAndDeflateBodiesAreDecoded) {
  const std::string document = "{\"holds\":[" + std::string(3000, ' ') + "]}";
  server_->QueueReply({Reply("200 OK", "Content-Encoding: gzip\r\n", Compress(document, 15 + 16))});
  server_->QueueReply({Reply("200 OK", "Content-Encoding: deflate\r\n", Compress(document, 15))});
  std::string body;
  ASSERT_TRUE(HttpGet(kApiHost, 443, "/gzip", body, ""));
  EXPECT_EQ(body, document);
  ASSERT_TRUE(HttpGet(kApiHost, 443, "/deflate", body, ""));
  EXPECT_EQ(body, document);
}

TEST_F(ClientOnTheWire, BodyBeyondTheCapIsAFailedRead) {
  const std::string big(kMaxReplyBodyBytes + 1, 'x');
  server_->QueueReply({Reply("200 OK", "", big)});
  std::string body = "old";
  int status = 0;
  EXPECT_FALSE(HttpGetWithHeaders(kApiHost, 443, "/big", body, "", "", &status, nullptr, nullptr, nullptr));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "");
  EXPECT_EQ(server_->requests().size(), 1u);
}

// A caller's smaller cap holds for its thread's requests while its scope
// lives; the scope cannot raise the client's own. An answer over its cap is
// reported with the cap and its size, once until that path's answers fit
// again.
TEST_F(ClientOnTheWire, ACallersCapHoldsWhileItsScopeLives) {
  SetHttpDiagnosticHook(CollectDiagnostic);
  const std::string document(1000, 'x');
  for (int i = 0; i < 7; ++i) server_->QueueReply({Reply("200 OK", "", document)});
  std::string body;
  {
    const HttpReplyCapScope small(999);
    EXPECT_FALSE(HttpGet(kApiHost, 443, "/capped?n=1", body, ""));
    EXPECT_EQ(body, "");
    EXPECT_FALSE(HttpGet(kApiHost, 443, "/capped?n=2", body, "")) << "the same path, said once";
    EXPECT_FALSE(HttpPost(kApiHost, 443, "/capped", "{}", body, ""));
    {
      const HttpReplyCapScope larger(1000);
      EXPECT_TRUE(HttpGet(kApiHost, 443, "/inner", body, ""));
      EXPECT_TRUE(HttpGet(kApiHost, 443, "/capped", body, "")) << "within the cap: the streak ends";
    }
    EXPECT_EQ(ScopedReplyCap(), 999u);
    EXPECT_FALSE(HttpGet(kApiHost, 443, "/capped", body, ""));
  }
  EXPECT_TRUE(HttpGet(kApiHost, 443, "/after", body, ""));
  EXPECT_EQ(body, document);
  const HttpReplyCapScope huge(kMaxReplyBodyBytes * 4);
  EXPECT_EQ(ScopedReplyCap(), kMaxReplyBodyBytes);
  SetHttpDiagnosticHook(nullptr);
  std::lock_guard<std::mutex> lock(diagnosticsMutex);
  const std::string line = "answer of 1000 bytes is over its cap of 999 bytes - not read";
  EXPECT_EQ(diagnostics, (std::vector<std::string>{"HTTPS GET /capped: " + line, "HTTPS POST /capped: " + line,
                                                   "HTTPS GET /capped: " + line}));
}

// The silences the tests wait out: long enough that a busy machine's server
// thread has read the request and sent what comes first, and well apart.
constexpr int kReceiveMs = 1500;
constexpr int kSilenceMs = 6000;

TEST_F(ClientOnTheWire, SilenceBeforeTheReplyIsNoAnswer) {
  SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, kReceiveMs);
  server_->QueueReply({Reply("200 OK", "", "{}"), false, kSilenceMs});
  server_->QueueReply({Reply("200 OK", "", "{}"), false, kSilenceMs});
  std::string body;
  int status = -1;
  EXPECT_FALSE(HttpGetWithHeaders(kApiHost, 443, "/slow", body, "", "", &status, nullptr, nullptr, nullptr));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(server_->connections(), 2);
}

// A POST that went out is never sent again, whatever became of its answer:
// the service may have applied it, and a repeat could land after the
// sender's next command. Only one that never went out is made again.
TEST_F(ClientOnTheWire, APostThatWentOutIsNeverRepeated) {
  struct Case {
    const char* name;
    bool keptConnection;  // a GET opened the connection before
    ScriptedTlsServer::Reply reply;
  } cases[] = {
      {"silence on a fresh connection", false, {Reply("200 OK", "", "{}"), false, 2000}},
      {"closed unanswered, fresh connection", false, {"", true}},
      {"closed unanswered, kept connection", true, {"", true}},
  };
  SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, 0, 300);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClosePooledConnectionsForTest();
    std::string body;
    if (c.keptConnection) {
      ASSERT_TRUE(HttpGet(kApiHost, 443, "/first", body, ""));
    }
    const std::size_t before = server_->requests().size();
    server_->QueueReply(c.reply);
    int status = -1;
    bool wentOut = false;
    EXPECT_FALSE(HttpPost(kApiHost, 443, "/api/status/KROC", "{}", body, "T1", &status, &wentOut));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(wentOut);
    EXPECT_EQ(server_->requests().size(), before + 1) << "sent again";
  }
  // No connection at all: the POST never went out, and is tried twice.
  server_->CloseEveryConnectionAtOnce();
  ClosePooledConnectionsForTest();
  const int connections = server_->connections();
  std::string body;
  bool wentOut = true;
  EXPECT_FALSE(HttpPost(kApiHost, 443, "/api/status/KROC", "{}", body, "T1", nullptr, &wentOut));
  EXPECT_FALSE(wentOut);
  EXPECT_EQ(server_->connections(), connections + 2);
}

// An entity tag is kept only when it can go back out as If-None-Match;
// otherwise every later read of the document would be refused unsent.
TEST_F(ClientOnTheWire, AnEntityTagThatCannotBeSentBackIsNotKept) {
  for (const std::string tag : {"\"a b\"", "\"a\tb\"", "\"ok\""}) {
    server_->QueueReply({Reply("200 OK", "ETag: " + tag + "\r\n", "{}")});
    std::string body, etag = "old";
    ASSERT_TRUE(HttpGetWithHeaders(kApiHost, 443, "/api/holds/KROC", body, "T1", "", nullptr, &etag, nullptr,
                                   nullptr));
    EXPECT_EQ(etag, tag == "\"ok\"" ? tag : "") << tag;
  }
}

TEST_F(ClientOnTheWire, SilenceInsideTheBodyIsAFailedReadWithoutRetry) {
  SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, kReceiveMs);
  // The head and a part of the body, then nothing until the server gives up.
  server_->QueueReply({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789"});
  server_->QueueReply({"", true, kSilenceMs});
  std::string body = "old";
  int status = 0;
  EXPECT_FALSE(HttpGetWithHeaders(kApiHost, 443, "/stall", body, "", "", &status, nullptr, nullptr, nullptr));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "");
  EXPECT_EQ(server_->connections(), 1);
}

// A certificate the client refuses costs one handshake, not one per request:
// the next attempts fail unsent while the wait runs (and a GET is not tried
// a second time), the reason is reported once and left to be told once; the
// wait runs out on the platform clock.
TEST_F(ClientOnTheWire, ARefusedCertificateIsNotAskedAgainAtOnce) {
  SetHttpDiagnosticHook(CollectDiagnostic);
  ResetTlsRefusalsForTest();
  // The trust of another service: not the issuer of this certificate.
  const LocalService other;
  route_.emplace(server_->connectTo(), other.caFile());
  std::string body;
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(HttpGet(kApiHost, 443, "/a", body, "")) << i;
  EXPECT_FALSE(HttpPost(kApiHost, 443, "/b", "{}", body, ""));
  EXPECT_EQ(server_->connections(), 1);
  EXPECT_TRUE(TakeTlsRefusalNotice());
  EXPECT_FALSE(TakeTlsRefusalNotice());
  {
    std::lock_guard<std::mutex> lock(diagnosticsMutex);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].rfind("HTTPS: the service's certificate was refused (", 0), 0u)
        << diagnostics[0];
  }
  // After the wait one more handshake, refused again; still reported once.
  AdvanceClockForTest(6'000'000'000);
  EXPECT_FALSE(HttpGet(kApiHost, 443, "/c", body, ""));
  EXPECT_EQ(server_->connections(), 2);
  EXPECT_FALSE(TakeTlsRefusalNotice());
  // The right trust store after the next wait: answered, and the wait is over.
  route_.emplace(server_->connectTo(), service_->caFile());
  AdvanceClockForTest(11'000'000'000);
  EXPECT_TRUE(HttpGet(kApiHost, 443, "/d", body, ""));
  EXPECT_FALSE(TlsRefusalWaitRunning());
  SetHttpDiagnosticHook(nullptr);
}

// When no attempt may start (the abort switch stands, or a refused
// certificate's wait runs), each wrapper hands back an empty text, never
// the caller's last one, with its outputs reset.
TEST_F(ClientOnTheWire, NoAttemptHandsBackTheCallersOldText) {
  struct Case {
    const char* name;
    std::function<void()> begin;
    std::function<void()> end;
  };
  const Case cases[] = {
      {"the abort switch", [] { AbortHttpTransfers(); }, [] { ResumeHttpTransfers(); }},
      {"a refused certificate's wait",
       [this] {
         // The trust of another service: not the issuer of this certificate.
         const LocalService other;
         route_.emplace(server_->connectTo(), other.caFile());
         std::string body;
         EXPECT_FALSE(HttpGet(kApiHost, 443, "/refused", body, ""));
         ASSERT_TRUE(TlsRefusalWaitRunning());
         route_.emplace(server_->connectTo(), service_->caFile());
       },
       [] { ResetTlsRefusalsForTest(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.begin();
    const int connections = server_->connections();
    std::string body = "old";
    EXPECT_FALSE(HttpGet(kApiHost, 443, "/a", body, ""));
    EXPECT_EQ(body, "");
    body = "old";
    int status = -1;
    std::string etag = "\"old\"";
    std::string revision = "7";
    int retryAfter = -1;
    EXPECT_FALSE(HttpGetWithHeaders(kApiHost, 443, "/b", body, "", "\"e\"", &status, &etag, &revision, &retryAfter));
    EXPECT_EQ(body, "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(etag, "");
    EXPECT_EQ(revision, "");
    EXPECT_EQ(retryAfter, 0);
    body = "old";
    status = -1;
    bool wentOut = true;
    EXPECT_FALSE(HttpPost(kApiHost, 443, "/c", "{}", body, "T1", &status, &wentOut));
    EXPECT_EQ(body, "");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(wentOut);
    EXPECT_EQ(server_->connections(), connections);
    c.end();
  }
}

TEST_F(ClientOnTheWire, UnsafeTokenOrEntityTagIsNeverSent) {
  SetHttpDiagnosticHook(CollectDiagnostic);
  std::string body = "old";
  int status = -1;
  EXPECT_FALSE(HttpGet(kApiHost, 443, "/a", body, "secret\r\nX-Injected: 1"));
  EXPECT_FALSE(HttpGetWithHeaders(kApiHost, 443, "/b", body, "T1", "\"e\xC3\xA9\"", &status, nullptr,
                                  nullptr, nullptr));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(HttpPost(kApiHost, 443, "/c", "{}", body, "tab\there"));
  EXPECT_EQ(body, "");
  EXPECT_EQ(server_->connections(), 0);
  std::lock_guard<std::mutex> lock(diagnosticsMutex);
  ASSERT_EQ(diagnostics.size(), 3u);
  for (const auto& line : diagnostics) {
    EXPECT_NE(line.find("refused"), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

TEST_F(ClientOnTheWire, MalformedRouteIsRefusedRatherThanSentElsewhere) {
  SetHttpDiagnosticHook(CollectDiagnostic);
  ScopedServiceRoute broken("127.0.0.1", service_->caFile());
  std::string body;
  EXPECT_FALSE(HttpGet(kApiHost, 443, "/a", body, ""));
  std::lock_guard<std::mutex> lock(diagnosticsMutex);
  ASSERT_FALSE(diagnostics.empty());
  EXPECT_NE(diagnostics[0].find("VARNOKE_CONNECT_TO"), std::string::npos);
}

}  // namespace
