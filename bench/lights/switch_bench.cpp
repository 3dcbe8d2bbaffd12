// How long a controller's stop-bar switch takes to reach the service: from
// the moment the click queues the command to the moment the local service
// logs the POST's arrival. The real plug-in runs on a fake host with its
// service worker, poll thread and HTTPS client, against the local service
// serving the test airport EDDF. The switch alternates one bar off and on;
// each switch waits for the previous one to be acknowledged, then for a
// random part of a slice.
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
#include "state/bar_table.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/light_status.h"
#include "state/linked_bars.h"
#include "state/shared_state.h"
#include "state/state_fixture.h"
#include "support/fake_host.h"
#include "support/local_service.h"
#include "util/log.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kAirport = "EDDF";
const std::string kBar = "B1";

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds bound) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// The plug-in loaded with a token and EDDF active, its bars installed.
class Bench {
 public:
  Bench() : service_(Options()), route_(service_), scope_(host_) {
    ResetSharedState();
    logEnabled.store(false);
    std::ofstream(folder_.File("varnoke-token.txt")) << "T1\r\n";
    std::ofstream(folder_.File("settings.json")) << "{}\n";
    SetPluginFolderForTest(folder_.path());
    host_.airports = {FakeAirport{kAirport, 50.0333, 8.5706, true, true, false}};
    host_.connectionType = RevaDiridPlugIn::CONNECTION_TYPE_DIRECT;
    host_.hasController = true;
    host_.controllerCallsign = "EDDF_TWR";
    host_.facility = 4;
    plugin_ = std::make_unique<CVrnPlugIn>();
    pluginInstance = plugin_.get();
    plugin_->OnHostTimer();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      ReplaceAirportBars(barTable, kAirport, TestAirportBars());
      ++changeCounter;
    }
    const nlohmann::json clock = service_.Call("GET", "/_test/clock").Json();
    serviceStartNs_ = clock["monoNs"].get<std::int64_t>() - static_cast<std::int64_t>(clock["t"].get<double>() * 1e9);
  }

  ~Bench() {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      authToken.clear();  // no final release at unload
    }
    pluginInstance = nullptr;
    plugin_.reset();
    SetPluginFolderForTest("");
    ResetSharedState();
  }

  // Switches the bar as a click does; returns when the service has logged
  // the command, with the nanoseconds from the switch to its arrival.
  std::int64_t SwitchOnce() {
    const std::uint64_t seq = service_.lastSeq();
    const std::int64_t switchedAt = Clock::now().time_since_epoch().count();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      StopBar* bar = FindStopBar(barTable, kAirport, kBar);
      if (!bar) throw std::runtime_error("no bar");
      bar->on = !bar->on;
      QueueBarCommand(kAirport, kBar, bar->on, ++changeCounter, {});
    }
    // Settled on the plug-in's side first (acknowledged, or answered and
    // no longer pending): asking the service's log while the command travels
    // would load the service the command goes to.
    const bool settled = WaitUntil(
        [] {
          std::lock_guard<std::mutex> lock(stateMutex);
          const auto it = pendingBarCommands.find(MakeCompositeKey(kAirport, kBar));
          return it == pendingBarCommands.end() || (it->second.acknowledged && !it->second.inFlight);
        },
        std::chrono::seconds(10));
    if (!settled) throw std::runtime_error("the command was never acknowledged");
    const std::vector<nlohmann::json> arrivals = service_.RequestsTo("POST", "/api/status/" + kAirport, seq);
    if (arrivals.empty()) throw std::runtime_error("the service logged no command");
    const nlohmann::json& arrival = arrivals.front();
    const std::int64_t arrivedAt = serviceStartNs_ + static_cast<std::int64_t>(arrival["t"].get<double>() * 1e9);
    return arrivedAt - switchedAt;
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
  std::int64_t serviceStartNs_ = 0;
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void BM_SwitchToServicePost(benchmark::State& state) {
  Bench bench;
  std::vector<double> latenciesMs;
  // A controller clicks at any moment of the worker's 100 ms slice; without
  // a random pause every switch would follow the last acknowledgement at the
  // same point of the slice.
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> pauseUs(0, 99'999);
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
    state.ResumeTiming();
    const std::int64_t ns = bench.SwitchOnce();
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    latenciesMs.push_back(static_cast<double>(ns) / 1e6);
  }
  state.counters["median_ms"] = Percentile(latenciesMs, 0.5);
  state.counters["p99_ms"] = Percentile(latenciesMs, 0.99);
  state.counters["max_ms"] = Percentile(latenciesMs, 1.0);
}
BENCHMARK(BM_SwitchToServicePost)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
