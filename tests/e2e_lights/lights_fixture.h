// The real plug-in object in-process on a fake host, with its real service
// worker, poll thread and HTTPS client, against the real local service
// serving the small test airport EDDF of data/ (or another data folder). The
// test drives the host timer and moves the clock; logging is on in a
// temporary plug-in folder.
//
// With a token the airport's bars come from the worker's own read of the
// airport map. Bars are switched the way a click switches them; without a
// token (no map is held then) a switch puts the airport's bars back as a
// screen last drew them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../state/state_fixture.h"
#include "e2e_lights/test_airport.h"
#include "config/token.h"
#include "host/plugin.h"
#include "platform/sys/clock.h"
#include "state/bar_table.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/light_status.h"
#include "state/linked_bars.h"
#include "state/shared_state.h"
#include "platform/http/http_timeouts.h"
#include "service/worker.h"
#include "support/busy_machine.h"
#include "support/fake_host.h"
#include "support/local_service.h"

// The five DisplayUserMessage flags in the host's order (FlagsOf).
using Flags5 = std::vector<bool>;

class LightsEndToEnd : public ::testing::Test {
 protected:
  static constexpr std::int64_t kSecond = 1'000'000'000;
  // A bound on waiting for something the worker does, so a fault fails the
  // test instead of hanging it; not a measure of anything. Generous: a pass
  // under ThreadSanitizer on two busy cores can take seconds.
  static constexpr auto kWaitBound = std::chrono::seconds(60);

  // Without `pollLanes` every poll of the event lane is answered 404, so the
  // airport stays with the worker's own reads that these tests watch.
  explicit LightsEndToEnd(const std::string& dataDir = LightsDataDir(), bool pollLanes = false)
      : service_(ServiceOptions(dataDir)), route_(service_), scope_(host_), pollLanes_(pollLanes) {
    ResetSharedState();
    SetHttpTimeoutsForTest(kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs, kBusyMachineHttpTimeoutMs);
    // The worker sleeps on real time towards its next due step: a moved
    // clock wakes it, so it finds what fell due without waiting that out.
    SetClockMovedHookForTest(&WakeServiceWorker);
    if (!pollLanes_) {
      service_.addFault({{"method", "GET"}, {"path", "/api/es/poll/*"}, {"count", 1000000}, {"status", 404}});
    }
  }

  ~LightsEndToEnd() override {
    StopPlugin();
    SetServiceSliceForTest(0);
    SetHttpTimeoutsForTest(0, 0, 0);
    SetClockMovedHookForTest(nullptr);
  }

  // Ends the plug-in (its threads joined) and puts the shared state back.
  void StopPlugin() {
    if (plugin_) {
      {
        // No token at shutdown: no final release request leaves the test.
        std::lock_guard<std::mutex> lock(stateMutex);
        authToken.clear();
      }
      pluginInstance = nullptr;
      plugin_.reset();
    }
    ResetSharedState();
  }

  static LocalService::Options ServiceOptions(const std::string& dataDir) {
    LocalService::Options options;
    options.dataDir = dataDir;
    return options;
  }

  struct StartOptions {
    std::string token = "T1";  // "": no token file
    bool waitForVersionNotice = true;
    bool waitForMap = true;  // with a token: until the airport's bars are in
    FakeAirport airport{"EDDF", 50.0333, 8.5706, true, true, false};
  };

  // Starts the plug-in with the token and the airport active and runs the
  // first timer call; with a token it waits for the worker's first commit of
  // the airport's bars. Unless told otherwise it then waits for the version
  // notice and clears the chat. Faults the first requests must meet are added
  // before.
  void Start() { Start(StartOptions{}); }
  void Start(const StartOptions& options) {
    WriteFileOrDie(log_.folder().File("settings.json"), "{\"log\": true}\n");
    if (!options.token.empty()) WriteFileOrDie(log_.folder().File("varnoke-token.txt"), options.token + "\r\n");
    host_.airports = {options.airport};
    host_.connectionType = RevaDiridPlugIn::CONNECTION_TYPE_DIRECT;
    host_.hasController = true;
    host_.controllerCallsign = options.airport.name + "_TWR";
    host_.facility = 4;
    plugin_ = std::make_unique<CVrnPlugIn>();
    pluginInstance = plugin_.get();
    Tick();
    if (!options.token.empty() && options.waitForMap) {
      const std::string airport = options.airport.name;
      ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(stateMutex);
        return HasBarsOf(airport);
      })) << "no map read";
      // A new lane covers the airport until its first answer: without lanes
      // the start ends once the airport is the worker's and its status in.
      if (!pollLanes_) {
        ASSERT_TRUE(WaitForLog("es poll " + airport + ": no combined lane on this server (404) - legacy reads for 10 min"));
        ASSERT_TRUE(WaitFor([&] {
          std::lock_guard<std::mutex> lock(stateMutex);
          return lightStatusStamps.count(NormalizeIcao(airport)) > 0;
        })) << "no light status applied";
      }
    }
    seq_ = service_.lastSeq();
    if (!options.waitForVersionNotice) return;
    ASSERT_TRUE(WaitFor([] { return serverVersionKnown.load(); })) << "no version answer";
    Tick();
    host_.chat.clear();
    seq_ = service_.lastSeq();
  }

  void Tick(int calls = 1) {
    for (int i = 0; i < calls; ++i) plugin_->OnHostTimer();
  }

  // Caller holds stateMutex.
  static bool HasBarsOf(const std::string& airport) {
    for (const StopBar& bar : barTable) {
      if (bar.airport == airport) return true;
    }
    return false;
  }

  // Switches the bar as a click does: toggles it and its link group, queues
  // the command with the group's stamp, and once the lock is free sends the
  // command's start from this thread when the light lane is idle. Returns the
  // stamp.
  static std::uint64_t SwitchBar(const std::string& id) {
    const HeldLightWake sendFromHere;
    std::lock_guard<std::mutex> lock(stateMutex);
    if (authToken.empty() && !HasBarsOf("EDDF")) ReplaceAirportBars(barTable, "EDDF", TestAirportBars());
    StopBar& bar = HeldBar(id);
    SwitchBarGroup(bar, !bar.on);
    return pendingBarCommands.at(MakeCompositeKey("EDDF", id)).stamp;
  }

  // EDDF's bar `id` in barTable; throws when there is none, which fails the
  // test. Caller holds stateMutex.
  static StopBar& HeldBar(const std::string& id) {
    StopBar* bar = EditStopBar(barTable, "EDDF", id);
    if (!bar) throw std::runtime_error("no bar " + id);
    return *bar;
  }

  static StopBar Bar(const std::string& id) {
    std::lock_guard<std::mutex> lock(stateMutex);
    const StopBar* bar = FindStopBar(barTable, "EDDF", id);
    return bar ? *bar : StopBar{};
  }

  static bool HasPending(const std::string& id) {
    std::lock_guard<std::mutex> lock(stateMutex);
    return pendingBarCommands.count(MakeCompositeKey("EDDF", id)) > 0;
  }

  static PendingBarCommand Pending(const std::string& id) {
    std::lock_guard<std::mutex> lock(stateMutex);
    auto it = pendingBarCommands.find(MakeCompositeKey("EDDF", id));
    return it == pendingBarCommands.end() ? PendingBarCommand{} : it->second;
  }

  // The bar's switch to `on` stands confirmed by the service: its entry is
  // acknowledged, or it is gone because a light-status read that showed the
  // service in that state dropped it (the worker reads the status right after
  // a post, so either may be seen). Either way the bar shows `on` and nothing
  // will revert it.
  static bool Confirmed(const std::string& id, bool on) {
    std::lock_guard<std::mutex> lock(stateMutex);
    const StopBar* bar = FindStopBar(barTable, "EDDF", id);
    if (!bar || bar->on != on) return false;
    auto it = pendingBarCommands.find(MakeCompositeKey("EDDF", id));
    if (it == pendingBarCommands.end()) return bar->serverOn == on;
    return it->second.acknowledged && it->second.on == on;
  }

  // The entry's post has ended (answer applied, in-flight mark cleared) or
  // the entry is gone.
  static bool SendEnded(const std::string& id) {
    std::lock_guard<std::mutex> lock(stateMutex);
    auto it = pendingBarCommands.find(MakeCompositeKey("EDDF", id));
    return it == pendingBarCommands.end() || !it->second.inFlight;
  }

  // Looks every 20 ms: many of the looks ask the service for its request
  // log, and more of them would take the time of the work they wait for.
  static bool WaitFor(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration bound = kWaitBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // The first `method` request to `path` logged after `since`, once the
  // service has answered it: it logs a request on arrival, with status 0
  // until its answer goes out. Null when none came.
  nlohmann::json FirstAnswered(const std::string& method, const std::string& path, std::uint64_t since) const {
    nlohmann::json first;
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<nlohmann::json> requests = service_.RequestsTo(method, path, since);
      if (requests.empty() || requests.front()["status"] == 0) return false;
      first = requests.front();
      return true;
    })) << "no answered " << method << " " << path;
    return first;
  }

  // The light commands the service received since the start.
  std::vector<nlohmann::json> StatusPosts() const { return service_.RequestsTo("POST", "/api/status/EDDF", seq_); }

  // Waits until the worker has begun `passes` more passes that read the
  // airport's light status; the pass before the last has then ended.
  void WaitForPasses(int passes, const std::string& airport = "EDDF") const {
    const std::uint64_t since = service_.lastSeq();
    ASSERT_TRUE(WaitFor([&] {
      return service_.RequestsTo("GET", "/api/status/" + airport, since).size() >= static_cast<std::size_t>(passes);
    })) << "the worker made no further passes";
  }

  // Waits until a pass that began after this call has ended, whatever it
  // read: the pass under way ends, then the next one.
  static void WaitForWholePass() {
    const std::uint64_t sleeps = ServiceSleepsBegunForTest();
    ASSERT_TRUE(WaitFor([&] { return ServiceSleepsBegunForTest() >= sleeps + 2; })) << "no whole pass";
  }

  // Gives the worker slices of `sliceNs` and waits until it sleeps with them.
  // The sleep that runs now ends at its next due step (at most 5 s); the pass
  // after it, each request answered by a service that shares a loaded
  // machine, can take a good part of a minute under ThreadSanitizer.
  void SleepInSlicesOf(std::int64_t sliceNs) const {
    SetServiceSliceForTest(sliceNs);
    const std::uint64_t sleeps = ServiceSleepsBegunForTest();
    const std::uint64_t since = service_.lastSeq();
    ASSERT_TRUE(WaitFor([&] { return ServiceSleepsBegunForTest() > sleeps; }, std::chrono::seconds(90)))
        << "the worker never slept; its requests since: " << service_.requests(since).dump();
  }

  // Waits until the worker has begun its next pass after the first `method`
  // request to `path` logged after `since`: the answer to that request has
  // then been applied (the worker applies each answer before it goes on).
  void WaitForAnswerApplied(const std::string& method, const std::string& path, std::uint64_t since,
                            const std::string& airport = "EDDF") const {
    std::uint64_t answered = 0;
    ASSERT_TRUE(WaitFor([&] {
      const std::vector<nlohmann::json> reads = service_.RequestsTo(method, path, since);
      if (reads.empty()) return false;
      answered = reads.front()["seq"].get<std::uint64_t>();
      return true;
    })) << "no " << method << " " << path << " after the change";
    ASSERT_TRUE(WaitFor([&] { return !service_.RequestsTo("GET", "/api/status/" + airport, answered).empty(); }))
        << "the worker made no further pass";
  }

  // The machine's monotonic clock (steady nanoseconds without the test's
  // offset) when the logged request arrived: the service logs on that clock.
  std::int64_t RealClockAt(const nlohmann::json& request) const {
    const nlohmann::json clock = service_.Call("GET", "/_test/clock").Json();
    const double age = clock["t"].get<double>() - request["t"].get<double>();
    return clock["monoNs"].get<std::int64_t>() - static_cast<std::int64_t>(age * 1e9);
  }

  // The plug-in's clock when the logged request arrived, for a request that
  // arrived after the test last moved the clock.
  std::int64_t PluginClockAt(const nlohmann::json& request) const {
    return RealClockAt(request) + ClockOffsetForTest();
  }

  std::vector<std::string> LogLines(const std::string& prefix) const { return log_.Lines(prefix); }

  bool WaitForLog(const std::string& line) const {
    return WaitFor([&] {
      for (const std::string& l : log_.Lines()) {
        if (l == line) return true;
      }
      return false;
    });
  }

  // Moves the one clock forward to `target` (never back).
  static void MoveClockTo(std::int64_t target) {
    const std::int64_t now = SteadyNanoseconds();
    if (target > now) AdvanceClockForTest(target - now);
  }

  std::vector<std::string> Chat() const { return host_.ChatTexts(); }

  LocalService service_;
  ScopedServiceRoute route_;
  FakeHost host_;
  FakeHostScope scope_;
  ProductLogScope log_;
  std::unique_ptr<CVrnPlugIn> plugin_;
  std::uint64_t seq_ = 0;
  bool pollLanes_ = false;
};
