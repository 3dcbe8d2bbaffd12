// The service worker's map work for one airport: ReadAirportMapDocument
// alone, and one whole pass of it as the airport loop and its commit do it
// (the light-status body stored, the map read, the status applied to the
// records, the commit that installs them under stateMutex). On the KROC
// sample and on a made-up airport of 500 bars (each with a lead-on line), in
// one run, with the commit also timed alone (the time stateMutex is held).
// Logging is off.
#include <benchmark/benchmark.h>

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "service/airport_map_document.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"
#include "support/json_file.h"
#include "util/outside_json.h"

namespace {

// prefix + number, appended: GCC 12 warns falsely on "text" + std::string in
// Release.
std::string Named(const char* prefix, int number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

using nlohmann::json;

// An airport of `bars` stop bars along a line, each with one lead-on line of
// ten lights, a lead-off row for every tenth bar and a REL anchor for every
// twentieth; its light status has every bar lit.
struct MadeUpAirport {
  json holds;
  json status;
};

MadeUpAirport MakeAirport(int bars) {
  MadeUpAirport airport;
  json holds = json::array();
  json leadOn = json::array();
  json leadOut = json::array();
  json anchors = json::array();
  json status = {{"mapRev", "m-bench"}, {"inop", json::array()}};
  for (int i = 0; i < bars; ++i) {
    const std::string id = Named("B", i);
    const double lat = 50.0 + i * 1e-4;
    holds.push_back({{"id", id},
                     {"nodes", {{lat, 8.50}, {lat, 8.5001}, {lat, 8.5002}}},
                     {"runways", {"07C/25C"}},
                     {"face", 90.0},
                     {"cat23", i % 4 == 0},
                     {"catPair", i % 4 == 0 ? Named("B", i + 1) : ""}});
    json lights = json::array();
    for (int l = 0; l < 10; ++l) lights.push_back({lat + l * 1e-5, 8.5003});
    leadOn.push_back({{"id", Named("L", i)}, {"bar", id}, {"rwy", "25C"}, {"lights", lights}});
    if (i % 10 == 0) leadOut.push_back({{"id", Named("O", i)}, {"bar", id}, {"rwy", "07C"}});
    if (i % 20 == 0) {
      anchors.push_back({{"id", Named("R", i)},
                         {"runways", {"07C/25C"}},
                         {"nodes", {{lat, 8.51}, {lat, 8.5101}}},
                         {"pts", {{lat, 8.5102}, {lat, 8.5103}}}});
      status[Named("REL-R", i)] = false;
    }
    status[id] = true;
  }
  airport.holds = {{"holds", holds}, {"leadOn", leadOn}, {"leadOut", leadOut}, {"relAnchors", anchors},
                   {"lvp", false}, {"mapRev", "m-bench"}};
  airport.status = status;
  return airport;
}

// The pass state of one airport without a poll lane.
class MapPass {
 public:
  MapPass(std::string airport, json holds, json status)
      : airport_(std::move(airport)), holds_(std::move(holds)), statusText_(status.dump()) {
    snapshot_.airports = {airport_};
    snapshot_.legacyAirports = {airport_};
    std::lock_guard<std::mutex> lock(stateMutex);
    activeAirports = {airport_};
    barTable.clear();
    relAnchors.clear();
    leadOnLines.clear();
    leadOffRows.clear();
  }

  // The document's records alone.
  AirportMapPass ReadMap() const {
    AirportMapPass maps;
    ReadAirportMapDocument(maps, holds_, airport_);
    return maps;
  }

  // The records of the document, the status applied to them.
  AirportPass Read() {
    AirportPass pass;
    StoreMapStatus(pass.status, airport_, true, statusText_);
    ReadAirportMapDocument(pass.maps, holds_, airport_);
    pass.mapAvailable.insert(airport_);
    ClaimKeySets result;
    ApplyCachedLightStatus(pass.status, airport_, true, pass.maps.bars, pass.maps.relAnchors, airport_,
                           pass.maps.bars, pass.maps.relAnchors, {}, result, {});
    return pass;
  }

  void Commit(AirportPass& pass) { CommitAirportLoop(snapshot_, reads_, pass, reclaimAt_); }

  std::size_t Bars() {
    std::lock_guard<std::mutex> lock(stateMutex);
    return barTable.size();
  }

 private:
  std::string airport_;
  json holds_;
  std::string statusText_;
  PassSnapshot snapshot_;
  AirportReads reads_;
  std::int64_t reclaimAt_ = 0;
};

MapPass KrocPass() {
  const std::string dir = std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/";
  return MapPass("KROC", ReadJsonFile(dir + "holds.json"), ReadJsonFile(dir + "status.json"));
}

MapPass MadeUpPass(int bars) {
  MadeUpAirport airport = MakeAirport(bars);
  return MapPass("EDDF", std::move(airport.holds), std::move(airport.status));
}

void ReadOnly(benchmark::State& state, MapPass pass) {
  for (auto _ : state) {
    AirportMapPass maps = pass.ReadMap();
    benchmark::DoNotOptimize(maps.bars.data());
  }
}

void ReadAndCommit(benchmark::State& state, MapPass pass) {
  for (auto _ : state) {
    AirportPass read = pass.Read();
    pass.Commit(read);
  }
  state.counters["bars"] = static_cast<double>(pass.Bars());
}

// The commit alone: how long the host thread may wait for stateMutex.
void CommitOnly(benchmark::State& state, MapPass pass) {
  for (auto _ : state) {
    state.PauseTiming();
    AirportPass read = pass.Read();
    state.ResumeTiming();
    pass.Commit(read);
  }
}

void BM_ReadKroc(benchmark::State& state) { ReadOnly(state, KrocPass()); }
void BM_CommitKroc(benchmark::State& state) { CommitOnly(state, KrocPass()); }
void BM_Commit500Bars(benchmark::State& state) { CommitOnly(state, MadeUpPass(500)); }
void BM_ReadAndCommitKroc(benchmark::State& state) { ReadAndCommit(state, KrocPass()); }
void BM_Read500Bars(benchmark::State& state) { ReadOnly(state, MadeUpPass(500)); }
void BM_ReadAndCommit500Bars(benchmark::State& state) { ReadAndCommit(state, MadeUpPass(500)); }

// The body of a map read as the worker parses it, plain beside with the
// nesting guard every reader of outside JSON goes through first.
std::string KrocHoldsText() { return ReadJsonFile(std::string(VARNOKE_SOURCE_DIR) + "/data/airports/KROC/holds.json").dump(); }
void BM_ParseKrocPlain(benchmark::State& state) {
  const std::string text = KrocHoldsText();
  for (auto _ : state) benchmark::DoNotOptimize(json::parse(text, nullptr, false));
}
void BM_ParseKrocGuarded(benchmark::State& state) {
  const std::string text = KrocHoldsText();
  for (auto _ : state) benchmark::DoNotOptimize(ParseOutsideJson(text));
}

BENCHMARK(BM_ParseKrocPlain)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ParseKrocGuarded)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ReadKroc)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ReadAndCommitKroc)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_CommitKroc)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Commit500Bars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Read500Bars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_ReadAndCommit500Bars)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace

BENCHMARK_MAIN();
