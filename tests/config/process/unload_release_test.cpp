// Unloading the plug-in releases this scope's claims once, with the token,
// against the local service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "../settings_fixture.h"
#include "host/plugin.h"
#include "platform/http/http_timeouts.h"
#include "support/busy_machine.h"
#include "support/fake_host.h"
#include "support/local_service.h"

using nlohmann::json;

namespace {

class UnloadRelease : public SettingsFolder {
 protected:
  // Loads the plug-in, runs its first timer call and unloads it; returns the
  // release requests the service received.
  std::vector<json> RunAndUnload() {
    ScopedServiceRoute route(service_);
    SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs);
    {
      FakeHostScope scope(host_);
      auto plugin = std::make_unique<CVrnPlugIn>();
      pluginInstance = plugin.get();
      plugin->OnHostTimer();
      pluginInstance = nullptr;
      plugin.reset();
    }
    SetHttpTimeoutsForTest(0, 0, 0);
    // Any method: the test checks it.
    return service_.RequestsTo("", "/api/claims/releaseAll");
  }

  LocalService service_;
  FakeHost host_;
};

}  // namespace

TEST_F(UnloadRelease, WithATokenOneReleaseOfThisScope) {
  WriteFileOrDie(TokenPath(), "tok-123\r\n");
  const std::vector<json> releases = RunAndUnload();
  SetTokenLocked("");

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

// Unloading waits for the service worker; a worker blocked in a request that
// gets no answer is freed by the request's own time-outs, so unloading never
// hangs. The wait for an answer is shortened, yet long enough that the unload
// surely starts while the first attempt still waits (a busy machine may take
// a while to see the request); a later pass would ask again.
TEST_F(UnloadRelease, AWorkerWaitingForAnAnswerIsFreedByItsTimeOuts) {
  SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, 3000);
  service_.addFault({{"path", "/api/version"}, {"delayMs", 8000}, {"count", 2}});
  auto versionRequests = [this] { return static_cast<int>(service_.RequestsTo("", "/api/version").size()); };
  {
    ScopedServiceRoute route(service_);
    FakeHostScope scope(host_);
    auto plugin = std::make_unique<CVrnPlugIn>();
    // The worker's first request is the version check; once the service has
    // it, the worker is waiting for an answer that comes too late.
    for (int i = 0; i < 6000 && versionRequests() == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GE(versionRequests(), 1);
    plugin.reset();
  }
  SetHttpTimeoutsForTest(0, 0, 0);
  // The one more attempt after no answer, and nothing after it.
  EXPECT_EQ(versionRequests(), 2);
}
