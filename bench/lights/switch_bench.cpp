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
// places every logged arrival on this process's steady clock. The service's
// log holds every request since it started (each worker pass and poll adds
// some), so it is read from the last record seen on: a read of the whole log
// per click grows with every click and slows the run to a crawl.
//
// Nothing runs beside it: the old path, a command waiting for the end of the
// worker's 100 ms slice, is gone from the plug-in. Built from the tree before
// the wake-up, this program measured that path at a median of about 50 ms
// and a 99th percentile of about 100 ms.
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

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds bound,
               std::chrono::microseconds pause = std::chrono::microseconds(200)) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

// The light command of the bar: a POST to the airport's status naming it.
bool IsBarCommand(const nlohmann::json& record) {
  if (record.at("method") != "POST" || record.at("path") != "/api/status/" + kAirport) return false;
  const nlohmann::json body = nlohmann::json::parse(record.at("body").get<std::string>(), nullptr, false);
  return body.is_object() && body.value("id", "") == kBar;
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
    seq_ = service_.lastSeq();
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
    const std::string id = MakeCompositeKey(kAirport, kBar);
    const std::int64_t clickedAt = Clock::now().time_since_epoch().count();
    screen_->OnScreenObjectClick(7001, id.c_str(), POINT{100, 100}, RECT{99, 99, 101, 101},
                                 RevaDiridPlugIn::BUTTON_LEFT);
    // No look at the pending entry here: the worker may send the command,
    // and the held poll bring back the served state and drop the entry,
    // before this thread has the lock again. A refused click shows as no
    // command in the service's log.
    //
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
    const nlohmann::json arrival = NextBarCommand();
    const std::int64_t arrivedAt = serviceStartNs_ + static_cast<std::int64_t>(arrival["t"].get<double>() * 1e9);
    return arrivedAt - clickedAt;
  }

 private:
  // The first command of the bar the service logged after the last record
  // read; waits for it (bounded) since a served state read back by the poll
  // can settle the entry a moment before the command lands.
  nlohmann::json NextBarCommand() {
    nlohmann::json found;
    const bool seen = WaitUntil(
        [&] {
          for (const nlohmann::json& record : service_.requests(seq_)) {
            seq_ = record.at("seq").get<std::uint64_t>();
            if (found.is_null() && IsBarCommand(record)) found = record;
          }
          return !found.is_null();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
    if (!seen) throw std::runtime_error("the service logged no command of the click within 10 s");
    return found;
  }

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
  std::uint64_t seq_ = 0;  // the last record of the service's log read
};

double Percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void BM_ClickToServicePost(benchmark::State& state) {
  std::unique_ptr<Bench> bench;
  try {
    bench = std::make_unique<Bench>();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());  // the loop below then runs no iteration
  }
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
    std::int64_t ns = 0;
    try {
      ns = bench->ClickOnce();
    } catch (const std::exception& e) {
      // Reported as the run's error instead of ending the program unprinted.
      state.SkipWithError(e.what());
      break;
    }
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    latenciesMs.push_back(static_cast<double>(ns) / 1e6);
  }
  if (state.error_occurred()) return;
  state.counters["switches"] = static_cast<double>(latenciesMs.size());
  state.counters["median_ms"] = Percentile(latenciesMs, 0.5);
  state.counters["p90_ms"] = Percentile(latenciesMs, 0.9);
  state.counters["p99_ms"] = Percentile(latenciesMs, 0.99);
  state.counters["max_ms"] = Percentile(latenciesMs, 1.0);
}
BENCHMARK(BM_ClickToServicePost)->Iterations(kSwitches)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
