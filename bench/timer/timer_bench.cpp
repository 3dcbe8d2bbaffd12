// The cost of one OnHostTimer call on the host's user-interface thread: five
// active airports with 60 bars each and 500 aircraft around them, with the
// traffic document due on every measured call, against the same call with no
// airport active.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <memory>
#include <mutex>
#include <string>

#include "host/plugin.h"
#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "state/traffic.h"
#include "support/fake_host.h"
#include "util/paths.h"

namespace {

struct AirportSite {
  const char* icao;
  double lat;
  double lon;
};
constexpr AirportSite kSites[] = {{"EDDF", 50.0333, 8.5706},
                                  {"EDDM", 48.3538, 11.7861},
                                  {"EDDK", 50.8659, 7.1427},
                                  {"EDDL", 51.2895, 6.7668},
                                  {"EDDH", 53.6304, 9.9882}};

// A fake host and a plug-in that has had its first (loading) call.
class TimerBench {
 public:
  explicit TimerBench(bool airportsActive) : scope_(host_) {
    char folder[] = "/tmp/varnoke-bench-XXXXXX";
    if (mkdtemp(folder)) SetPluginFolderForTest(folder);
    for (const AirportSite& site : kSites) {
      FakeAirport a;
      a.name = site.icao;
      a.lat = site.lat;
      a.lon = site.lon;
      a.activeDep = airportsActive;
      host_.airports.push_back(a);
    }
    for (int i = 0; i < 500; ++i) {
      const AirportSite& site = kSites[i % 5];
      FakeTarget t;
      t.callsign = "BNC" + std::to_string(i);
      t.lat = site.lat + (i / 5 % 10) * 0.004;
      t.lon = site.lon + (i / 50) * 0.004;
      t.altitude = 350 + i;
      t.groundSpeed = i % 30;
      t.heading = i % 360;
      t.received = i % 4;
      t.hasFlightPlan = true;
      t.plan = {site.icao, "KJFK", "A320", "25C", "", "TAXI", 'M'};
      host_.targets.push_back(t);
    }
    host_.connectionType = RevaDiridPlugIn::CONNECTION_TYPE_DIRECT;
    host_.hasController = true;
    host_.controllerCallsign = "EDDF_TWR";
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      barTable.clear();
      if (airportsActive) {
        for (const AirportSite& site : kSites) {
          for (int b = 0; b < 60; ++b) {
            StopBar bar;
            bar.airport = site.icao;
            bar.id = "B" + std::to_string(b);
            bar.name = bar.id;
            bar.nodes = {{site.lat + b * 1e-4, site.lon}, {site.lat + b * 1e-4, site.lon + 2e-4}};
            bar.runways = {"25C"};
            barTable.push_back(bar);
          }
          barClaims[MakeCompositeKey(site.icao, "25C")] = true;
        }
      }
    }
    plugin_ = std::make_unique<CVrnPlugIn>();
    pluginInstance = plugin_.get();
    plugin_->OnHostTimer();
  }

  ~TimerBench() {
    pluginInstance = nullptr;
    plugin_.reset();
  }

  void Call() {
    AdvanceClockForTest(kTrafficPeriodNs);  // the traffic document is due on every call
    plugin_->OnHostTimer();
  }

  std::size_t DocumentSize() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return trafficJson.size();
  }

 private:
  FakeHost host_;
  FakeHostScope scope_;
  std::unique_ptr<CVrnPlugIn> plugin_;
};

void BM_TimerCallFiveBusyAirports(benchmark::State& state) {
  TimerBench bench(true);
  for (auto _ : state) bench.Call();
  state.counters["documentBytes"] = static_cast<double>(bench.DocumentSize());
}
BENCHMARK(BM_TimerCallFiveBusyAirports)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_TimerCallNoAirportActive(benchmark::State& state) {
  TimerBench bench(false);
  for (auto _ : state) bench.Call();
  state.counters["documentBytes"] = static_cast<double>(bench.DocumentSize());
}
BENCHMARK(BM_TimerCallNoAirportActive)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
