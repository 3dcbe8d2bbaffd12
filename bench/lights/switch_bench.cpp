// How long a controller's stop-bar click takes to reach the service: from the
// host's click callback (OnScreenObjectClick on the radar screen, as the host
// calls it) to the moment the local service logs the POST's arrival. The real
// plug-in runs on a fake host with its service worker, poll thread and HTTPS
// client, against the local service serving the test airport EDDF, with the
// bar's runway claimed for this controller. The clicks alternate one bar off
// and on; each waits for the previous one to be settled, then for a random
// part of the worker's 100 ms slice, as a controller clicks at any moment.
//
// The service logs arrivals on its own start-relative clock; "/_test/clock"
// gives that clock and the machine's monotonic clock at one moment, which
// places every logged arrival on this process's steady clock.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e_lights/test_airport.h"
#include "host/plugin.h"
#include "host/screen.h"
#include "state/bar_table.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "state/state_fixture.h"
#include "support/fake_host.h"
#include "support/local_service.h"
#include "util/log.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kAirport = "EDDF";
const std::string kBar = "B1";
const std::string kRunway = "25C";
constexpr int kSwitches = 1000;

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds bound) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The plug-in loaded with a token and EDDF active, the worker's map of it
// installed, the bar's runway claimed, one radar screen open.
class Bench {
 public:
  Bench() : service_(Options()), route_(service_), scope_(host_) {
    ResetSharedState();
    logEnabled.store(false);
    std::ofstream(folder_.File("varnoke-token.txt")) << "T1\r\n";
    std::ofstream(folder_.File("settings.json")) << "{}\n";
    SetPluginFolderForTest(folder_.path());
    service_.act({{"action", "claim"}, {"icao", kAirport}, {"runway", kRunway}, {"token", "T1"}});
    host_.airports = {FakeAirport{kAirport, 50.0333, 8.5706, true, true, false}};
    host_.connectionType = RevaDiridPlugIn::CONNECTION_TYPE_DIRECT;
    host_.hasController = true;
    host_.controllerCallsign = "EDDF_TWR";
    host_.facility = 4;
    plugin_ = std::make_unique<CVrnPlugIn>();
    pluginInstance = plugin_.get();
    plugin_->OnHostTimer();
    const bool ready = WaitUntil(
        [] {
          std::lock_guard<std::mutex> lock(stateMutex);
          const auto claim = barClaims.find(MakeCompositeKey(kAirport, kRunway));
          return FindStopBar(barTable, kAirport, kBar) != nullptr && claim != barClaims.end() && claim->second;
        },
        std::chrono::seconds(10));
    if (!ready) throw std::runtime_error("the worker never installed the map and the claim");
    screen_ = static_cast<CVrnScreen*>(plugin_->OnScreenCreate("main", true, true, true, true));
    const nlohmann::json clock = service_.Call("GET", "/_test/clock").Json();
    serviceStartNs_ = clock["monoNs"].get<std::int64_t>() - static_cast<std::int64_t>(clock["t"].get<double>() * 1e9);
  }

  ~Bench() {
    if (screen_) screen_->OnScreenClose();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      authToken.clear();  // no final release at unload
    }
    pluginInstance = nullptr;
    plugin_.reset();
    SetPluginFolderForTest("");
    ResetSharedState();
  }

  // Clicks the bar as the host does; returns when the service has logged the
  // command, with the nanoseconds from the click callback to its arrival.
  std::int64_t ClickOnce() {
    const std::uint64_t seq = service_.lastSeq();
    const std::string id = MakeCompositeKey(kAirport, kBar);
    const std::int64_t clickedAt = Clock::now().time_since_epoch().count();
    screen_->OnScreenObjectClick(7001, id.c_str(), POINT{100, 100}, RECT{99, 99, 101, 101},
                                 RevaDiridPlugIn::BUTTON_LEFT);
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      if (!pendingBarCommands.count(id)) throw std::runtime_error("the click queued no command");
    }
    // Settled on the plug-in's side first (acknowledged, or answered and no
    // longer pending): asking the service's log while the command travels
    // would load the service the command goes to.
    const bool settled = WaitUntil(
        [&] {
          std::lock_guard<std::mutex> lock(stateMutex);
          const auto it = pendingBarCommands.find(id);
          return it == pendingBarCommands.end() || (it->second.acknowledged && !it->second.inFlight);
        },
        std::chrono::seconds(10));
    if (!settled) throw std::runtime_error("the command was never acknowledged");
    const std::vector<nlohmann::json> arrivals = service_.RequestsTo("POST", "/api/status/" + kAirport, seq);
    if (arrivals.empty()) throw std::runtime_error("the service logged no command");
    const nlohmann::json& arrival = arrivals.front();
    const std::int64_t arrivedAt = serviceStartNs_ + static_cast<std::int64_t>(arrival["t"].get<double>() * 1e9);
    return arrivedAt - clickedAt;
  }

 private:
  static LocalService::Options Options() {
    LocalService::Options options;
    options.dataDir = LightsDataDir();
    return options;
  }

  LocalService service_;
  ScopedServiceRoute route_;
  FakeHost host_;
  FakeHostScope scope_;
  TempDir folder_;
  std::unique_ptr<CVrnPlugIn> plugin_;
  CVrnScreen* screen_ = nullptr;
  std::int64_t serviceStartNs_ = 0;
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void BM_ClickToServicePost(benchmark::State& state) {
  Bench bench;
  std::vector<double> latenciesMs;
  latenciesMs.reserve(kSwitches);
  // Without a random pause every click would follow the last acknowledgement
  // at the same point of the worker's slice.
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> pauseUs(0, 99'999);
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
    state.ResumeTiming();
    const std::int64_t ns = bench.ClickOnce();
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    latenciesMs.push_back(static_cast<double>(ns) / 1e6);
  }
  state.counters["switches"] = static_cast<double>(latenciesMs.size());
  state.counters["median_ms"] = Percentile(latenciesMs, 0.5);
  state.counters["p90_ms"] = Percentile(latenciesMs, 0.9);
  state.counters["p99_ms"] = Percentile(latenciesMs, 0.99);
  state.counters["max_ms"] = Percentile(latenciesMs, 1.0);
}
BENCHMARK(BM_ClickToServicePost)->Iterations(kSwitches)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
