// The lead-on evaluation's share of a busy host timer call: five active
// airports with 60 stop bars each, every bar with two lead-on lines (one onto
// the active runway, one across it), every runway claimed by this controller,
// half of the bars dropped, and 300 aircraft among them (a third waiting at a
// bar, a third taxiing towards one, a third elsewhere on the field).
//
// Side by side in one run, interleaved:
//   BusyTick       the whole OnHostTimer call, the lead-on evaluation included
//   LeadOnTick     the evaluation as the REL tick runs it: the traffic read
//                  from the host, the tables copied, the engine, the display
//                  state published and the posts queued
//   LeadOnTick/MapMadeAnew  the same with the tables written before every
//                  call, so each call makes its map anew
//   TablesCopy/Whole, TablesCopy/SwitchedOnly, TablesCopy/MapMadeAnew  what
//                  the tick copies of the bars and lines under stateMutex:
//                  every record whole (as it once did), only what switches
//                  while the tables' stamp stays, or the map made anew after
//                  a write
//   Engine/Pruned  the engine alone on the tick's copies: bars and lines
//                  meet only the aircraft near them
//   Engine/EveryAircraft  the same without pruning: every aircraft compared
//                  with every bar and every lit line
//
// On the fake host of the tests; the worker threads are stopped once the
// plug-in is loaded, so nothing contends for stateMutex.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../support/busy_scene.h"
#include "automation/lead_on_evaluation.h"
#include "automation/lead_on_tick.h"
#include "host/plugin.h"
#include "platform/sys/clock.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "state/traffic.h"
#include "support/fake_host.h"
#include "util/log.h"
#include "util/paths.h"

namespace {

constexpr int kAircraft = 300;
constexpr int kBarsPerAirport = 60;
constexpr double kPi = 3.141592653589793;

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

LatLon Offset(const AirportSite& site, double east, double north) {
  return {site.lat + north / 111320.0, site.lon + east / (111320.0 * std::cos(site.lat * kPi / 180.0))};
}

// Bar b of a site: on a grid of 6 rows 300 m apart, 10 bars 120 m apart in
// each; traffic waits south of it (face 180), its lines lead 100 m north.
LatLon BarCentre(const AirportSite& site, int b) { return Offset(site, (b % 10) * 120.0, (b / 10) * 300.0); }

void AddAirport(const AirportSite& site, std::vector<StopBar>& bars, std::vector<LeadOnLine>& lines) {
  for (int b = 0; b < kBarsPerAirport; ++b) {
    const LatLon c = BarCentre(site, b);
    StopBar bar;
    bar.airport = site.icao;
    bar.id = "B" + std::to_string(b);
    bar.name = bar.id;
    bar.nodes = {Offset(site, (b % 10) * 120.0 - 10, (b / 10) * 300.0), Offset(site, (b % 10) * 120.0 + 10, (b / 10) * 300.0)};
    bar.runways = {"07C/25C"};
    bar.face = 180.0;
    bar.on = b % 2 == 0;  // half of them dropped
    bar.serverOn = bar.on;
    bars.push_back(bar);
    for (int l = 0; l < 2; ++l) {
      LeadOnLine line;
      line.airport = site.icao;
      line.bar = bar.id;
      line.id = bar.id + (l == 0 ? "-25C" : "-X");
      line.rwy = l == 0 ? "25C" : "";
      line.def = l == 1;
      for (int i = 0; i < 10; ++i) {
        const double along = i * 11.0;
        line.lights.push_back({c.lat + along / 111320.0,
                               c.lon + (l == 0 ? -1.0 : 1.0) * along * 0.3 / (111320.0 * std::cos(c.lat * kPi / 180.0))});
      }
      lines.push_back(line);
    }
  }
}

// Aircraft i: a third waiting 40 m short of a bar, a third taxiing towards
// one from 250 m, a third elsewhere.
FakeTarget Aircraft(int i) {
  const AirportSite& site = kSites[i % 5];
  const int b = (i / 5) % kBarsPerAirport;
  const LatLon bar = BarCentre(site, b);
  FakeTarget t;
  t.callsign = "BNC" + std::to_string(i);
  t.hasFlightPlan = true;
  t.plan = {site.icao, "KJFK", "A320", "25C", "", "TAXI", 'M'};
  t.altitude = 350;
  t.heading = 0;  // north, towards the bars
  switch (i % 3) {
    case 0:
      t.lat = bar.lat - 40 / 111320.0;
      t.lon = bar.lon;
      t.groundSpeed = 0;
      break;
    case 1:
      t.lat = bar.lat - 250 / 111320.0;
      t.lon = bar.lon;
      t.groundSpeed = 15;
      break;
    default:
      t.lat = bar.lat + 150 / 111320.0;
      t.lon = bar.lon + 60 / (111320.0 * std::cos(bar.lat * kPi / 180.0));
      t.groundSpeed = 20;
      t.heading = 90;
      break;
  }
  return t;
}

// The busy field on a fake host, with a plug-in that has had its first call.
class LeadOnBench {
 public:
  LeadOnBench() : scope_(host_) {
    char folder[] = "/tmp/varnoke-bench-XXXXXX";
    if (mkdtemp(folder)) SetPluginFolderForTest(folder);
    for (const AirportSite& site : kSites) {
      host_.airports.push_back(FakeAirport{site.icao, site.lat, site.lon, true, true, true});
      FakeRunway runway;
      runway.airport = site.icao;
      runway.ends[0] = "07C";
      runway.ends[1] = "25C";
      runway.dep[1] = runway.arr[1] = true;
      host_.runways.push_back(runway);
    }
    for (int i = 0; i < kAircraft; ++i) host_.targets.push_back(Aircraft(i));
    host_.connectionType = RevaDiridPlugIn::CONNECTION_TYPE_DIRECT;
    host_.hasController = true;
    host_.controllerCallsign = "EDDF_TWR";
    host_.facility = 4;
    plugin_ = std::make_unique<CVrnPlugIn>();
    pluginInstance = plugin_.get();
    benchscene::StopWorkerThreads();
    {
      // Once the workers are gone, so no pass of theirs clears the maps.
      std::lock_guard<std::mutex> lock(stateMutex);
      barTable.clear();
      leadOnLines.clear();
      for (const AirportSite& site : kSites) {
        AddAirport(site, barTable.Edit(), leadOnLines.Edit());
        barClaims[MakeCompositeKey(site.icao, "07C/25C")] = true;
        ownershipReceivedAt[site.icao] = NowSeconds();
      }
    }
    plugin_->OnHostTimer();
  }

  ~LeadOnBench() {
    pluginInstance = nullptr;
    plugin_.reset();
  }

  // The light status just arrived at every airport; nothing waits in the
  // worker's queue (it is stopped).
  static void Refresh() {
    std::lock_guard<std::mutex> lock(stateMutex);
    for (const AirportSite& site : kSites) lightStatusStamps[site.icao] = NowSeconds();
    lightStatusOutbox.clear();
  }

  std::int64_t TimerCall() {
    AdvanceClockForTest(1'000'000'000);
    Refresh();
    const auto start = std::chrono::steady_clock::now();
    plugin_->OnHostTimer();
    return Since(start);
  }

  // What the REL tick does for the lead-on lines; `written`: the tables were
  // written since the last call.
  std::int64_t LeadOnTick(bool written = false) {
    AdvanceClockForTest(1'000'000'000);
    Refresh();
    if (written) {
      std::lock_guard<std::mutex> lock(stateMutex);
      ++mapTablesStamp;
    }
    const auto start = std::chrono::steady_clock::now();
    CollectTraffic(*plugin_, NowSeconds(), traffic_);
    std::map<std::string, nlohmann::json> documents;
    std::vector<std::pair<std::string, std::string>> commands;
    EvaluateLeadOns(traffic_, documents, commands);
    QueueLightStatePosts(documents, commands);
    return Since(start);
  }

  // The engine's inputs as the tick copies them, for the engine alone.
  LeadOnInputs EngineInputs(bool prune) {
    CollectTraffic(*plugin_, NowSeconds(), traffic_);
    Refresh();
    LeadOnInputs in;
    std::lock_guard<std::mutex> lock(stateMutex);
    CopyLeadOnTables(barTable, leadOnLines, mapTablesStamp, in.map, in.barsOn, in.linesOut);
    in.activeDepartureRunways = activeDepartureRunways;
    in.barClaims = barClaims;
    in.claimSyncTimes = ownershipReceivedAt;
    in.lightStatusStamps = lightStatusStamps;
    in.controllerEligible = true;
    in.connectedCallsign = "EDDF_TWR";
    in.pruneByDistance = prune;
    in.now = NowSeconds();
    in.nowNs = SteadyNanoseconds();
    return in;
  }

  const TrafficSnapshot& traffic() const { return traffic_; }

  static std::int64_t Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  FakeHost host_;
  FakeHostScope scope_;
  std::unique_ptr<CVrnPlugIn> plugin_;
  TrafficSnapshot traffic_;
};

// How many lines are lit, for the counters.
double LitLines() {
  std::lock_guard<std::mutex> lock(stateMutex);
  double lit = 0;
  for (const LeadOnLine& line : leadOnLines) lit += line.evalOn ? 1 : 0;
  return lit;
}

void BM_BusyTick(benchmark::State& state) {
  LeadOnBench bench;
  for (auto _ : state) state.SetIterationTime(static_cast<double>(bench.TimerCall()) / 1e9);
  state.counters["litLines"] = LitLines();
}

void BM_LeadOnTick(benchmark::State& state) {
  LeadOnBench bench;
  for (auto _ : state) state.SetIterationTime(static_cast<double>(bench.LeadOnTick()) / 1e9);
  state.counters["litLines"] = LitLines();
}

void BM_LeadOnTick_MapMadeAnew(benchmark::State& state) {
  LeadOnBench bench;
  for (auto _ : state) state.SetIterationTime(static_cast<double>(bench.LeadOnTick(true)) / 1e9);
  state.counters["litLines"] = LitLines();
}

void RunEngine(benchmark::State& state, bool prune) {
  LeadOnBench bench;
  LeadOnInputs in = bench.EngineInputs(prune);
  LeadOnMemory memory;
  std::size_t lit = 0;
  for (auto _ : state) {
    in.now += 1.0;
    in.nowNs += 1'000'000'000;
    for (auto& [airport, stamp] : in.lightStatusStamps) stamp = in.now;
    const auto start = std::chrono::steady_clock::now();
    const LeadOnOutputs out = EvaluateLeadOnTick(in, bench.traffic(), memory);
    state.SetIterationTime(static_cast<double>(LeadOnBench::Since(start)) / 1e9);
    lit = 0;
    for (const auto& [key, line] : out.lineStates) lit += line.lit ? 1 : 0;
  }
  state.counters["litLines"] = static_cast<double>(lit);
}

// What the tick copies of the bars and lines under stateMutex: every record
// whole (as it once did), or the switched states only while the map stays.
void BM_TablesCopy_Whole(benchmark::State& state) {
  LeadOnBench bench;
  std::lock_guard<std::mutex> lock(stateMutex);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    LeadOnInputs in;
    in.bars = barTable;
    in.lines = leadOnLines;
    benchmark::DoNotOptimize(in);
    state.SetIterationTime(static_cast<double>(LeadOnBench::Since(start)) / 1e9);
  }
}

void RunTablesCopy(benchmark::State& state, bool written) {
  LeadOnBench bench;
  std::lock_guard<std::mutex> lock(stateMutex);
  std::shared_ptr<const LeadOnMap> map;
  std::vector<char> on, out;
  CopyLeadOnTables(barTable, leadOnLines, mapTablesStamp, map, on, out);
  for (auto _ : state) {
    if (written) ++mapTablesStamp;
    const auto start = std::chrono::steady_clock::now();
    LeadOnInputs in;
    CopyLeadOnTables(barTable, leadOnLines, mapTablesStamp, map, in.barsOn, in.linesOut);
    in.map = map;
    benchmark::DoNotOptimize(in);
    state.SetIterationTime(static_cast<double>(LeadOnBench::Since(start)) / 1e9);
  }
}

void BM_TablesCopy_SwitchedOnly(benchmark::State& state) { RunTablesCopy(state, false); }
void BM_TablesCopy_MapMadeAnew(benchmark::State& state) { RunTablesCopy(state, true); }

void BM_Engine_Pruned(benchmark::State& state) { RunEngine(state, true); }
void BM_Engine_EveryAircraft(benchmark::State& state) { RunEngine(state, false); }

BENCHMARK(BM_BusyTick)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_LeadOnTick)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_LeadOnTick_MapMadeAnew)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_TablesCopy_Whole)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_TablesCopy_SwitchedOnly)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_TablesCopy_MapMadeAnew)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_Engine_Pruned)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);
BENCHMARK(BM_Engine_EveryAircraft)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);

}  // namespace
