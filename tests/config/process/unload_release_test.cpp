// Unloading the plug-in releases this scope's claims once, with the token,
// against the local service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "../settings_fixture.h"
#include "host/plugin.h"
#include "platform/http/connection_pool.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/https_client.h"
#include "platform/http/service_address.h"
#include "support/busy_machine.h"
#include "support/fake_host.h"
#include "support/local_service.h"
#include "support/unanswering_peer.h"

using nlohmann::json;

namespace {

class UnloadRelease : public SettingsFolder {
 protected:
  // Loads the plug-in, runs its first timer call and unloads it; returns the
  // release requests the service received.
  std::vector<json> RunAndUnload() {
    ScopedServiceRoute route(service_);
    KeepConnections();
    if (HasFatalFailure()) return {};
    {
      FakeHostScope scope(host_);
      auto plugin = std::make_unique<CVrnPlugIn>();
      pluginInstance = plugin.get();
      plugin->OnHostTimer();
      pluginInstance = nullptr;
      plugin.reset();
    }
    return service_.RequestsTo("", "/api/claims/releaseAll");
  }

  // Waits until the service has logged a release (an answer the unload did
  // not wait for may be logged just after it); then every one received.
  std::vector<json> ReleasesReceived() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (service_.RequestsTo("", "/api/claims/releaseAll").empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Any method: the test checks it.
    return service_.RequestsTo("", "/api/claims/releaseAll");
  }

  ~UnloadRelease() override { SetHttpTimeoutsForTest(0, 0, 0); }

  // Leaves idle kept connections to the service in the client's pool. The
  // unload ends the workers' requests in flight, and the connections they
  // were using go with them; a new one, with its TLS handshake, may take a
  // loaded machine longer than the last release's budget, and the release
  // would rightly not be sent. Requests held by the service at once each
  // take a connection of their own, so more of them than the worker and the
  // poll thread can be using leave the release one.
  void KeepConnections() {
    constexpr int kKept = 3;
    // Held until all are there, however long the others' handshakes take.
    SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, 0, kBusyMachineHttpTimeoutMs);
    const std::uint64_t since = service_.lastSeq();
    service_.addFault({{"path", "/api/version"}, {"delayMs", 60000}, {"count", kKept}});
    std::vector<std::thread> requests;
    for (int i = 0; i < kKept; ++i) {
      requests.emplace_back([] {
        std::string body;
        HttpGet(kDefaultApiHost, 443, "/api/version?platform=revadirid", body, "");
      });
    }
    const bool held = service_.WaitForRequests("/api/version", kKept, since);
    service_.releaseDelays();
    for (std::thread& request : requests) request.join();
    service_.clearFaults();
    SetHttpTimeoutsForTest(0, 0, 0);
    ASSERT_TRUE(held) << service_.RequestTrail();
    ASSERT_GE(PooledConnectionCountForTest(), static_cast<std::size_t>(kKept));
  }

  // The receive time-out of every request made long (20 s), so that an
  // unload that waited for a stalled or trickling service instead of ending
  // its requests would take that long at least, however busy the machine;
  // one that does not wait takes what stopping the threads takes (a
  // fraction of a second, seconds under a sanitizer on a loaded machine).
  static void LongReceiveTimeOut() { SetHttpTimeoutsForTest(0, 0, 20000); }
  static constexpr std::chrono::seconds kUnloadBound{10};

  LocalService service_;
  FakeHost host_;
};

}  // namespace

TEST_F(UnloadRelease, WithATokenOneReleaseOfThisScope) {
  WriteFileOrDie(TokenPath(), "tok-123\r\n");
  RunAndUnload();
  SetTokenLocked("");
  const std::vector<json> releases = ReleasesReceived();

  ASSERT_EQ(releases.size(), 1u);
  const json& release = releases[0];
  EXPECT_EQ(release["method"], "POST");
  EXPECT_EQ(release["headers"].value("authorization", ""), "Bearer tok-123");
  const json body = json::parse(release["body"].get<std::string>());
  ASSERT_EQ(body.size(), 1u);
  const std::string scope = body.value("scope", "");
  char process[16];
  std::snprintf(process, sizeof process, "%08x", static_cast<unsigned>(::getpid()));
  ASSERT_EQ(scope.size(), 20u) << scope;
  EXPECT_EQ(scope.substr(0, 12), std::string("es-") + process + "-");
  EXPECT_EQ(scope.find_first_not_of("0123456789abcdef", 12), std::string::npos) << scope;
}

TEST_F(UnloadRelease, WithoutATokenNone) {
  EXPECT_TRUE(RunAndUnload().empty());
}

// Unloading ends the service worker's request in flight at once instead of
// waiting for its time-outs: a service that stalls or trickles one byte every
// 2 s gets no second attempt and cannot hold the unload.
TEST_F(UnloadRelease, AWorkerWaitingForAnAnswerIsNotWaitedFor) {
  LongReceiveTimeOut();
  const std::vector<std::pair<const char*, json>> cases = {
      {"stalled reply", {{"path", "/api/version"}, {"delayMs", 60000}, {"count", 2}}},
      {"one byte every 2 s", {{"path", "/api/version"}, {"trickleMs", 2000}, {"count", 2}}},
  };
  for (const auto& [name, fault] : cases) {
    SCOPED_TRACE(name);
    service_.clearFaults();
    service_.addFault(fault);
    const std::uint64_t since = service_.lastSeq();
    auto versionRequests = [&] { return static_cast<int>(service_.RequestsTo("", "/api/version", since).size()); };
    std::chrono::steady_clock::duration unloading{};
    {
      ScopedServiceRoute route(service_);
      FakeHostScope scope(host_);
      auto plugin = std::make_unique<CVrnPlugIn>();
      // The worker's first request is the version check; once the service has
      // it, the worker is waiting for an answer that would take minutes.
      for (int i = 0; i < 2000 && versionRequests() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ASSERT_GE(versionRequests(), 1);
      const auto started = std::chrono::steady_clock::now();
      plugin.reset();
      unloading = std::chrono::steady_clock::now() - started;
    }
    EXPECT_EQ(versionRequests(), 1);
    EXPECT_LT(unloading, kUnloadBound);
  }
}

// With a token, the last request (the claim release) meets the stalled
// service too: it is sent at most once and waits for its answer only with
// what is left of the unload's budget (0.9 s after the abort, at least
// 0.5 s); without the abort the worker alone would wait out its receive
// time-outs.
TEST_F(UnloadRelease, AStalledServiceHoldsNeitherTheWorkerNorTheLastRelease) {
  LongReceiveTimeOut();
  WriteFileOrDie(TokenPath(), "tok-123\r\n");
  service_.addFault({{"path", "/api/*"}, {"delayMs", 60000}, {"count", 1000}});
  std::chrono::steady_clock::duration unloading{};
  {
    ScopedServiceRoute route(service_);
    FakeHostScope scope(host_);
    auto plugin = std::make_unique<CVrnPlugIn>();
    pluginInstance = plugin.get();
    plugin->OnHostTimer();
    for (int i = 0; i < 2000 && service_.requests().empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(service_.requests().empty());
    const auto started = std::chrono::steady_clock::now();
    pluginInstance = nullptr;
    plugin.reset();
    unloading = std::chrono::steady_clock::now() - started;
  }
  SetTokenLocked("");
  EXPECT_LE(service_.RequestsTo("POST", "/api/claims/releaseAll").size(), 1u);
  EXPECT_LT(unloading, kUnloadBound);
}

// Where the service's address never answers (no connection is ever made; one
// is made but no TLS is spoken; a byte comes every 2 s and the handshake
// never completes), the last release holds the unload no longer than its
// budget (0.9 s after the abort, at least 0.5 s) and is made once. The
// connect time-out is made 30 s, so an unload that waited for it would take
// that long.
TEST_F(UnloadRelease, AnAddressThatNeverAnswersHoldsTheUnloadNoLongerThanTheBudget) {
  SetHttpTimeoutsForTest(30000, 0, 0);
  WriteFileOrDie(TokenPath(), "tok-123\r\n");
  for (const auto kind : {UnansweringPeer::Kind::kBacklogFull, UnansweringPeer::Kind::kSilent,
                          UnansweringPeer::Kind::kTrickle}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const bool accepts = kind != UnansweringPeer::Kind::kBacklogFull;
    UnansweringPeer peer(kind);
    std::chrono::steady_clock::duration unloading{};
    int before = 0;
    {
      ScopedServiceRoute route(peer.connectTo(), service_.caFile());
      FakeHostScope scope(host_);
      auto plugin = std::make_unique<CVrnPlugIn>();
      pluginInstance = plugin.get();
      plugin->OnHostTimer();
      // The worker's first request is connecting, for the next 30 s.
      if (accepts) ASSERT_TRUE(peer.WaitForConnections(1));
      before = peer.connections();
      const auto started = std::chrono::steady_clock::now();
      pluginInstance = nullptr;
      plugin.reset();
      unloading = std::chrono::steady_clock::now() - started;
    }
    // The budget and what a loaded machine adds (libcurl's TLS set-up is CPU
    // work between its checks: over 3 s seen under a sanitizer beside two
    // dozen tests), far from the 30 s an unload waiting for the connect
    // time-out would take.
    EXPECT_LT(unloading, kUnloadBound) << std::chrono::duration<double>(unloading).count() << " s";
    if (accepts) EXPECT_EQ(peer.connections(), before + 1) << "the release was not made once";
  }
  SetTokenLocked("");
}
