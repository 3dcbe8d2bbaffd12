// The cost of one OnHostTimer call on the host's user-interface thread, per
// call (median and 99th percentile): five active airports with 60 bars each
// and 300 aircraft around them, all within reach of the traffic document,
// against the same call with no airport active. Two cadences: the busy tick,
// with the traffic document due on every call, and the host's own 1 s
// cadence, where it is due on every fourth call. Today's document writer
// (kept as the reference in tests/support) runs beside ours in the same run,
// interleaved, through the same timer call.
//
// The busy tick again with this controller holding the THL of every runway
// (two crossing runways per airport, 20 directions), beside today's tick
// without THL runways, with the automation's share split into collecting
// the traffic, the THL engine, REL and the lead-on evaluation; and once more
// with the REL of every runway claimed too, ten entrances along each.
//
// The busy tick again with 50 follow-the-greens flights of this controller
// rolling along their routes, ten on each airport (KROC's taxi network and
// lit stop bars under each code), each moving 8 m per call so that every
// call queues 50 windows, with the FTG share of the call split into the
// rolling window, the upkeep, the tag labels and the state document; beside
// the same tick whose rolling window keeps no memory between calls (every
// route chained and crossed with the lit bars anew on every call).
//
// The busy tick with THL and REL on every runway runs with 300, 1,000 and
// 3,000 aircraft (the grid of each airport growing eastwards, to 17 km), so
// the growth of the automation with the scope's traffic shows.
//
// The worker threads are stopped once the plug-in is loaded, so the timer
// call is measured alone and no pass contends for stateMutex; the windows
// the tick queues are taken out of the queue between calls, as the worker
// would. Every case starts from the shared tables as a load leaves them and
// puts them back when it ends, so no case sees another's flights, roster,
// drafts or published state. The fake host finds a radar target by its
// callsign through an index, as a host does, not by walking its list.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "../support/percentile.h"
#include "../support/busy_scene.h"
#include "automation/automation_state.h"
#include "ftg/network/route_geometry.h"
#include "ftg/session/rolling_window.h"
#include "ftg/session/upkeep.h"
#include "host/plugin.h"
#include "platform/sys/clock.h"
#include "service/taxi_network_reader.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "state/state_fixture.h"
#include "state/traffic.h"
#include "support/fake_host.h"
#include "support/test_paths.h"
#include "support/traffic_reference.h"
#include "util/log.h"
#include "util/paths.h"

namespace {

constexpr int kAircraft = 300;
constexpr double kMetresPerDegree = 111319.49;
constexpr std::int64_t kHostCadenceNs = 1'000'000'000;

using benchscene::AirportSite;
constexpr AirportSite kSites[] = {{"EDDF", 50.0333, 8.5706},
                                  {"EDDM", 48.3538, 11.7861},
                                  {"EDDK", 50.8659, 7.1427},
                                  {"EDDL", 51.2895, 6.7668},
                                  {"EDDH", 53.6304, 9.9882}};

using benchscene::IndexedHost;

nlohmann::json ReadJson(const std::string& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in);
}

std::string KrocFile(const char* name) { return std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/" + name; }

// Ten runway-free routes on KROC's network, 700 to 1300 m each.
const std::vector<std::vector<std::int32_t>> kKrocRoutes{
    {106, 98, 97, 126, 101, 100, 103, 105, 107}, {99, 101, 126, 97, 56, 57, 122, 78},
    {48, 26, 25, 28, 31, 33, 34, 35, 70},        {94, 121, 138, 87, 88, 119, 116, 39, 4},
    {26, 27, 74, 73, 51, 50, 53, 52, 55},        {62, 63, 78, 122, 57, 56, 97, 126, 101, 99},
    {79, 80, 51, 50, 53, 52, 56, 98, 106},       {115, 113, 109, 107, 105, 103, 100, 101, 126, 97, 56, 52},
    {95, 77, 78, 122, 57, 56, 97},               {36, 37, 35, 34, 33, 31, 28, 25, 23}};

// One rolling FTG flight: its route's line and where it is on it.
struct RollingFlight {
  std::string callsign;
  std::size_t target = 0;
  std::vector<LatLon> line;
  double length = 0.0;
  double along = 0.0;
};

// A fake host and a plug-in that has had its first (loading) call.
class TimerBench {
 public:
  TimerBench(bool airportsActive, TrafficDocumentWriter writer, bool thlClaimed = false, bool relClaimed = false,
             int ftgFlights = 0, int aircraft = kAircraft)
      : scope_(host_) {
    ResetSharedState();
    char folder[] = "/tmp/varnoke-bench-XXXXXX";
    if (mkdtemp(folder)) SetPluginFolderForTest(folder);
    benchscene::AddAirports(host_, kSites, airportsActive);
    benchscene::AddBusyTraffic(host_, kSites, aircraft);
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
    SetTrafficDocumentWriterForTest(writer);
    plugin_ = std::make_unique<CVrnPlugIn>();
    pluginInstance = plugin_.get();
    benchscene::StopWorkerThreads();
    {
      // Once the workers are gone, so no pass of theirs prunes the claims.
      std::lock_guard<std::mutex> lock(stateMutex);
      runwayGeometries.clear();
      thlClaims.clear();
      relClaims.clear();
      relAnchors.clear();
      if (thlClaimed) {
        for (const AirportSite& site : kSites) {
          for (const RunwayGeometry& runway : CrossingRunways(site)) {
            runwayGeometries.push_back(runway);
            thlClaims[MakeCompositeKey(site.icao, runway.name)] = true;
            if (!relClaimed) continue;
            relClaims[MakeCompositeKey(site.icao, runway.name)] = true;
            for (RelAnchor& anchor : Entrances(site, runway)) relAnchors.push_back(std::move(anchor));
          }
        }
        ++changeCounter;              // the REL tick builds its entrances
        ownershipChanged.store(true);  // the first call selects them
      }
    }
    if (ftgFlights > 0) StartFtgFlights(ftgFlights);
    host_.Index();
    plugin_->OnHostTimer();
  }

  // Ten FTG flights per airport, each on one of KROC's routes, with KROC's
  // network and stop bars under the airport's code; the pilots in the
  // roster, half of them FTG-capable; ten drafts on their way.
  void StartFtgFlights(int count) {
    TaxiNetworkCleanup cleanup;
    TaxiNetwork network = ReadTaxiNetwork(ReadJson(KrocFile("taxinet.json")), 1, cleanup);
    const nlohmann::json holds = ReadJson(KrocFile("holds.json"))["holds"];
    StartFtgState(count, network, holds);
    MoveFtgFlights(0.0);
  }

  void StartFtgState(int count, const TaxiNetwork& network, const nlohmann::json& holds) {
    std::lock_guard<std::mutex> lock(stateMutex);
    // The FTG tables outlive the plug-in: each repetition starts from none,
    // not from the flights of the ones before.
    ftgStateByAirport.clear();
    for (int i = 0; i < count; ++i) {
      const AirportSite& site = kSites[i % 5];
      const std::vector<std::int32_t>& route = kKrocRoutes[(i / 5) % kKrocRoutes.size()];
      RollingFlight flight;
      flight.callsign = "FTG" + std::to_string(i);
      flight.line = ChainRouteEdges(network, route);
      flight.length = RouteLengthMetres(flight.line);
      flight.along = std::fmod(73.0 * i, flight.length);
      flight.target = host_.targets.size();
      FakeTarget target;
      target.callsign = flight.callsign;
      target.groundSpeed = 15;
      target.hasFlightPlan = true;
      target.plan = {site.icao, "KJFK", "A320", "25C", "", "TAXI", 'M'};
      host_.targets.push_back(target);
      FtgServerState& state = ftgStateByAirport[site.icao];
      state.active.push_back(flight.callsign);
      state.sessions[flight.callsign].by = "EDDF_TWR";
      state.routes[flight.callsign] = route;
      rolling_.push_back(std::move(flight));
    }
    for (const AirportSite& site : kSites) {
      taxiNetworks[site.icao] = network;
      for (const nlohmann::json& entry : holds) {
        StopBar bar;
        bar.airport = site.icao;
        bar.id = entry["id"];
        bar.name = entry.value("name", bar.id);
        for (const nlohmann::json& node : entry["nodes"]) bar.nodes.push_back({node[0], node[1]});
        bar.face = entry.value("face", 0.0);
        bar.bidi = entry.value("bidi", false);
        bar.on = true;
        barTable.push_back(bar);
      }
    }
    for (std::size_t i = 0; i < host_.targets.size(); ++i) {
      pilotClientCallsigns.insert(host_.targets[i].callsign);
      if (i % 2 == 0) ftgCapableCallsigns.insert(host_.targets[i].callsign);
    }
    for (int i = 0; i < 10; ++i) {
      FtgDraft& draft = ftgDrafts[std::string(kSites[i % 5].icao) + "|DRF" + std::to_string(i)];
      draft.edges = kKrocRoutes[i];
      draft.sendId = static_cast<std::uint64_t>(i + 1);
      draft.netRev = network.pubRev;
    }
  }

  // Each rolling flight `metres` further along its route (from its start
  // again past its end); the airports' light status just in, as the worker
  // keeps it; the windows queued last time taken, as the worker takes them.
  void MoveFtgFlights(double metres) {
    for (RollingFlight& flight : rolling_) {
      flight.along = std::fmod(flight.along + metres, flight.length);
      LatLon at;
      PointAlongPath(flight.line, flight.along, at);
      host_.targets[flight.target].lat = at.lat;
      host_.targets[flight.target].lon = at.lon;
    }
    if (rolling_.empty()) return;
    std::lock_guard<std::mutex> lock(stateMutex);
    queued_ = ftgOutbox.size();
    ftgOutbox.clear();
    for (const AirportSite& site : kSites) lightStatusStamps[site.icao] = NowSeconds();
  }

  std::size_t WindowsQueued() const { return queued_; }

  // Two runways through the airport's grid of traffic: 3000 m west-east
  // along its first row, and 2500 m crossing it at 60 degrees.
  static std::vector<RunwayGeometry> CrossingRunways(const AirportSite& site) {
    const double lonScale = kMetresPerDegree * std::cos(site.lat * 3.14159265358979 / 180.0);
    const auto at = [&](double east, double north) {
      return LatLon{site.lat + north / kMetresPerDegree, site.lon + east / lonScale};
    };
    RunwayGeometry a;
    a.icao = site.icao;
    a.name = "09/27";
    a.a = at(-500, 0);
    a.b = at(2500, 0);
    RunwayGeometry b;
    b.icao = site.icao;
    b.name = "03/21";
    b.a = at(400, -500);
    b.b = at(400 + 2500 * std::sin(0.5236), -500 + 2500 * std::cos(0.5236));
    return {a, b};
  }

  // Ten entrances of `runway`: five along it at a tenth, three tenths, ...
  // of its length, on both sides, each a two-light row 60 to 90 m out.
  static std::vector<RelAnchor> Entrances(const AirportSite& site, const RunwayGeometry& runway) {
    const double lonScale = kMetresPerDegree * std::cos(site.lat * 3.14159265358979 / 180.0);
    const double east = (runway.b.lon - runway.a.lon) * lonScale;
    const double north = (runway.b.lat - runway.a.lat) * kMetresPerDegree;
    const double length = std::hypot(east, north);
    const double ue = east / length, un = north / length;  // along the runway
    std::vector<RelAnchor> anchors;
    for (int i = 0; i < 5; ++i) {
      for (const double side : {-1.0, 1.0}) {
        const double along = length * (0.1 + 0.2 * i);
        const auto at = [&](double out) {
          // Perpendicular to the runway: (un, -ue) points to its right.
          const double e = ue * along + un * out * side, n = un * along - ue * out * side;
          return LatLon{runway.a.lat + n / kMetresPerDegree, runway.a.lon + e / lonScale};
        };
        RelAnchor anchor;
        anchor.airport = site.icao;
        anchor.id = runway.name + "-" + std::to_string(i) + (side < 0 ? "L" : "R");
        anchor.name = anchor.id;
        anchor.nodes = {at(60), at(90)};
        anchor.pts = anchor.nodes;
        anchor.runways = {runway.name};
        anchors.push_back(std::move(anchor));
      }
    }
    return anchors;
  }

  // The automation's split of the last call.
  static const AutomationTickSplit& Split() { return automationState.split; }

  std::size_t ThlRunways() const { return automationState.thl.thlRunways.size(); }
  std::size_t RelRunways() const { return automationState.rel.relRunways.size(); }
  std::size_t RelEntrances() const { return automationState.rel.entrances.list.size(); }

  ~TimerBench() {
    pluginInstance = nullptr;
    plugin_.reset();
    SetTrafficDocumentWriterForTest(nullptr);
    ResetSharedState();
  }

  // One timer call after the clock moved by `stepNs`; its duration in
  // nanoseconds.
  std::int64_t Call(std::int64_t stepNs) {
    AdvanceClockForTest(stepNs);
    MoveFtgFlights(8.0);
    ftgTickSplit = FtgTickSplit{};
    const auto start = std::chrono::steady_clock::now();
    plugin_->OnHostTimer();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  }

  std::size_t DocumentBytes() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return trafficJson.size();
  }

  // Objects in the document (each starts with the same first member).
  std::size_t DocumentTargets() {
    std::lock_guard<std::mutex> lock(stateMutex);
    std::size_t count = 0;
    for (std::size_t at = trafficJson.find("{\"age\""); at != std::string::npos;
         at = trafficJson.find("{\"age\"", at + 1)) {
      ++count;
    }
    return count;
  }

  std::size_t HostTargets() const { return host_.targets.size(); }

 private:
  // The workers leave at their next stop test and are waited for; their
  // requests would only lean on stateMutex and the processor while the
  // timer is measured.

  IndexedHost host_;
  FakeHostScope scope_;
  std::unique_ptr<CVrnPlugIn> plugin_;
  std::vector<RollingFlight> rolling_;
  std::size_t queued_ = 0;
};

// Per-call times of the timer; the document is due on every call when the
// clock moves 4 s per call, on every fourth at the host's 1 s cadence.
void RunCalls(benchmark::State& state, bool airportsActive, TrafficDocumentWriter writer, std::int64_t stepNs,
              bool thlClaimed = false, bool relClaimed = false, int ftgFlights = 0, int aircraft = kAircraft) {
  TimerBench bench(airportsActive, writer, thlClaimed, relClaimed, ftgFlights, aircraft);
  std::vector<double> callsUs, trafficUs, thlUs, relUs, leadOnUs;
  std::vector<double> ftgUs, windowUs, upkeepUs, labelsUs, publishUs, windows;
  for (auto _ : state) {
    const std::int64_t ns = bench.Call(stepNs);
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    callsUs.push_back(static_cast<double>(ns) / 1e3);
    const AutomationTickSplit& split = TimerBench::Split();
    trafficUs.push_back(static_cast<double>(split.trafficNs) / 1e3);
    thlUs.push_back(static_cast<double>(split.thlNs) / 1e3);
    relUs.push_back(static_cast<double>(split.relNs) / 1e3);
    leadOnUs.push_back(static_cast<double>(split.leadOnNs) / 1e3);
    ftgUs.push_back(static_cast<double>(ftgTickSplit.Total()) / 1e3);
    windowUs.push_back(static_cast<double>(ftgTickSplit.windowNs) / 1e3);
    upkeepUs.push_back(static_cast<double>(ftgTickSplit.upkeepNs + ftgTickSplit.handOverNs) / 1e3);
    labelsUs.push_back(static_cast<double>(ftgTickSplit.labelsNs) / 1e3);
    publishUs.push_back(static_cast<double>(ftgTickSplit.publishNs) / 1e3);
    windows.push_back(static_cast<double>(bench.WindowsQueued()));
  }
  state.counters["median_us"] = Percentile(callsUs, 0.5);
  state.counters["p99_us"] = Percentile(callsUs, 0.99);
  // The automation's shares, each its own median.
  state.counters["traffic_us"] = Percentile(trafficUs, 0.5);
  state.counters["thl_us"] = Percentile(thlUs, 0.5);
  state.counters["rel_us"] = Percentile(relUs, 0.5);
  state.counters["leadOn_us"] = Percentile(leadOnUs, 0.5);
  if (ftgFlights > 0) {
    // The FTG share, each its own median; the windows the previous call queued.
    state.counters["ftg_us"] = Percentile(ftgUs, 0.5);
    state.counters["ftg_p99_us"] = Percentile(ftgUs, 0.99);
    state.counters["ftgWindow_us"] = Percentile(windowUs, 0.5);
    state.counters["ftgUpkeep_us"] = Percentile(upkeepUs, 0.5);
    state.counters["ftgLabels_us"] = Percentile(labelsUs, 0.5);
    state.counters["ftgPublish_us"] = Percentile(publishUs, 0.5);
    state.counters["ftgWindowsPerCall"] = Percentile(windows, 0.5);
  }
  state.counters["thlRunways"] = static_cast<double>(bench.ThlRunways());
  state.counters["relRunways"] = static_cast<double>(bench.RelRunways());
  state.counters["relEntrances"] = static_cast<double>(bench.RelEntrances());
  state.counters["hostAircraft"] = static_cast<double>(bench.HostTargets());
  state.counters["documentAircraft"] = static_cast<double>(bench.DocumentTargets());
  state.counters["documentBytes"] = static_cast<double>(bench.DocumentBytes());
}

void BM_BusyTick_TodaysWriter(benchmark::State& state) {
  RunCalls(state, true, BuildTrafficDocumentReference, kTrafficPeriodNs);
}
void BM_BusyTick_DirectWriter(benchmark::State& state) { RunCalls(state, true, nullptr, kTrafficPeriodNs); }
void BM_BusyTick_ThlOnEveryRunway(benchmark::State& state) {
  RunCalls(state, true, nullptr, kTrafficPeriodNs, true);
}
void BM_BusyTick_ThlAndRelOnEveryRunway(benchmark::State& state) {
  RunCalls(state, true, nullptr, kTrafficPeriodNs, true, true, 0, static_cast<int>(state.range(0)));
}
void BM_BusyTick_Ftg50Rolling(benchmark::State& state) {
  RunCalls(state, true, nullptr, kTrafficPeriodNs, false, false, 50);
}
void BM_BusyTick_Ftg50Rolling_NoWindowMemory(benchmark::State& state) {
  KeepFtgWindowMemoryForTest(false);
  RunCalls(state, true, nullptr, kTrafficPeriodNs, false, false, 50);
  KeepFtgWindowMemoryForTest(true);
}
void BM_HostCadence_TodaysWriter(benchmark::State& state) {
  RunCalls(state, true, BuildTrafficDocumentReference, kHostCadenceNs);
}
void BM_HostCadence_DirectWriter(benchmark::State& state) { RunCalls(state, true, nullptr, kHostCadenceNs); }
void BM_NoAirportActive(benchmark::State& state) { RunCalls(state, false, nullptr, kTrafficPeriodNs); }

BENCHMARK(BM_BusyTick_TodaysWriter)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(10);
BENCHMARK(BM_BusyTick_DirectWriter)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(10);
BENCHMARK(BM_BusyTick_ThlOnEveryRunway)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(10);
BENCHMARK(BM_BusyTick_ThlAndRelOnEveryRunway)
    ->ArgName("aircraft")
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(10);
BENCHMARK(BM_BusyTick_Ftg50Rolling)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(10);
BENCHMARK(BM_BusyTick_Ftg50Rolling_NoWindowMemory)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(10);
BENCHMARK(BM_HostCadence_TodaysWriter)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(10);
BENCHMARK(BM_HostCadence_DirectWriter)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(10);
BENCHMARK(BM_NoAirportActive)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(5);

}  // namespace
