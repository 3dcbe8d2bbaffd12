// How long a controller's stop-bar click takes to reach the service: from the
// host's click callback (OnScreenObjectClick on the radar screen, as the host
// calls it) to the moment the local service logs the POST's arrival. The real
// plug-in runs on a fake host with its service worker, poll thread and HTTPS
// client, against the local service serving the test airport EDDF, with the
// bar's runway claimed for this controller. The clicks alternate one bar off
// and on; each waits for the previous one to be settled, then for a random
// part of the worker's 100 ms slice, as a controller clicks at any moment.
//
// Beside each click, after a pause of its own, the floor: a light command
// POSTed on a bare libcurl handle that keeps its connection (warmed before
// the run), from the call to curl_easy_perform to the service logging its
// arrival. It names a light the airport does not have, so the service
// changes nothing and no poll of the plug-in wakes for it.
//
// The hops of each click, from the click callback, are stamped where they
// happen (platform/sys/probe.h): the click handler returns, the light lane
// wakes, the request goes into libcurl, libcurl has the connection ready and
// writes the request (its pre-request callback); then the service logs it.
// A click that finds the lane idle sends its command from the click's own
// thread, and the lane wakes only for the answer, after the arrival.
// The counters give the median of each, in milliseconds, beside the floor's
// own moment of writing, and the median of click to arrival over the
// floor's.
//
// The service logs arrivals on its own start-relative clock; "/_test/clock"
// gives that clock and the machine's monotonic clock at one moment, which
// places every logged arrival on this process's steady clock. The service's
// log holds every request since it started (each worker pass and poll adds
// some), so it is read from the last record seen on: a read of the whole log
// per click grows with every click and slows the run to a crawl.
//
// It runs twice, side by side. With "service_apart:0" the service shares
// the CPUs this program was given, as in a test run. With "service_apart:1"
// its threads are moved to the machine's other CPUs, as the real service
// runs on another machine: sharing a CPU, the service's thread that takes a
// request can wait behind the host's thread, which returns to the host
// after handing the command over, while the floor's thread blocks for the
// answer at once. That case needs a CPU outside this program's (run it
// under taskset on fewer CPUs than the machine has); without one it reports
// an error and the shared case still runs.
//
// The old path, a command waiting for the end of the worker's 100 ms slice,
// is gone from the plug-in. Built from the tree before the wake-up, this
// program measured that path at a median of about 50 ms and a 99th
// percentile of about 100 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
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
#include <utility>
#include <vector>

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../support/percentile.h"
#include "bare_handle.h"
#include "e2e_lights/test_airport.h"
#include "host/plugin.h"
#include "host/screen.h"
#include "platform/sys/probe.h"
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

std::int64_t NowNs() { return Clock::now().time_since_epoch().count(); }

// The moments of one click's command on its way out, from the light lane's
// thread, each the first since the click; 0 while not seen.
struct Hops {
  std::atomic<std::int64_t> laneWoke{0};
  std::atomic<std::int64_t> toLibcurl{0};
  std::atomic<std::int64_t> sending{0};

  void Clear() {
    laneWoke = 0;
    toLibcurl = 0;
    sending = 0;
  }
};
Hops hops;
thread_local bool onLightLane = false;
// The click's own thread, while the host's click callback runs: a command
// that finds the lane idle leaves from there.
thread_local bool inClick = false;

void Stamp(std::atomic<std::int64_t>& moment) {
  std::int64_t unset = 0;
  moment.compare_exchange_strong(unset, NowNs());
}

void OnProbe(LatencyProbe probe) {
  switch (probe) {
    case LatencyProbe::kLightLaneWoke:
      onLightLane = true;
      Stamp(hops.laneWoke);
      break;
    case LatencyProbe::kRequestToLibcurl:
      if (onLightLane || inClick) Stamp(hops.toLibcurl);
      break;
    case LatencyProbe::kRequestSending:
      if (onLightLane || inClick) Stamp(hops.sending);
      break;
  }
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds bound,
               std::chrono::microseconds pause = std::chrono::microseconds(200)) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(pause);
  }
  return true;
}

const std::string kFloorLight = "FLOOR";

// A light command for `light`: a POST to the airport's status naming it.
bool IsCommandFor(const nlohmann::json& record, const std::string& light) {
  if (record.at("method") != "POST" || record.at("path") != "/api/status/" + kAirport) return false;
  const nlohmann::json body = nlohmann::json::parse(record.at("body").get<std::string>(), nullptr, false);
  return body.is_object() && body.value("id", "") == light;
}

// Moves every thread of process `pid` to the CPUs this process may not use;
// false when there is none, or a thread could not be moved.
bool MoveOffOurCpus(pid_t pid) {
  cpu_set_t ours;
  CPU_ZERO(&ours);
  if (sched_getaffinity(0, sizeof ours, &ours) != 0) return false;
  cpu_set_t others;
  CPU_ZERO(&others);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  for (long cpu = 0; cpu < online && cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &ours)) CPU_SET(cpu, &others);
  }
  if (CPU_COUNT(&others) == 0) return false;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return false;
  bool moved = true;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    moved = sched_setaffinity(static_cast<pid_t>(std::stol(entry->d_name)), sizeof others, &others) == 0 && moved;
  }
  closedir(dir);
  return moved;
}

// Nanoseconds from the click to each hop; -1 for a hop not seen.
struct ClickTimes {
  std::int64_t handlerReturned = -1;
  std::int64_t laneWoke = -1;
  std::int64_t toLibcurl = -1;
  std::int64_t sending = -1;
  std::int64_t arrived = -1;
};

// The plug-in loaded with a token and EDDF active, the worker's map of it
// installed, the bar's runway claimed, one radar screen open.
class Bench {
 public:
  explicit Bench(bool serviceApart)
      : service_(Options()), route_(service_), scope_(host_),
        floor_(service_, "/api/status/" + kAirport, R"({"id":")" + kFloorLight + R"(","on":true})", "", "T1") {
    // The threads the service starts later take the CPUs of the thread that
    // starts them, so moving those it has now moves them all.
    if (serviceApart && !MoveOffOurCpus(service_.pid())) {
      throw std::runtime_error(
          "no CPU outside this program's to run the service on (run it under taskset on fewer CPUs than the "
          "machine has)");
    }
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
    // The floor's connection open and the service's answers warm.
    for (int i = 0; i < 50; ++i) {
      if (floor_.Perform() != 404) throw std::runtime_error("the floor's POST was not answered 404");
    }
    SetLatencyProbeHook(OnProbe);
  }

  ~Bench() {
    SetLatencyProbeHook(nullptr);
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
  // command, with the times from the click callback to each hop.
  ClickTimes ClickOnce() {
    const std::string id = MakeCompositeKey(kAirport, kBar);
    hops.Clear();
    const std::int64_t clickedAt = NowNs();
    inClick = true;
    screen_->OnScreenObjectClick(7001, id.c_str(), POINT{100, 100}, RECT{99, 99, 101, 101},
                                 RevaDiridPlugIn::BUTTON_LEFT);
    inClick = false;
    const std::int64_t returnedAt = NowNs();
    // No look at the pending entry here: the worker may send the command,
    // and the held poll bring back the served state and drop the entry,
    // before this thread has the lock again. A refused click shows as no
    // command in the service's log.
    //
    // Settled on the plug-in's side first (acknowledged, or answered and no
    // longer pending): asking the service's log while the command travels
    // would load the service the command goes to. Looked at once a
    // millisecond: this thread waking, and taking the plug-in's lock, every
    // few microseconds would slow the threads that carry the command, which
    // the floor's POST does not meet (the arrival is the service's time, so
    // how soon it is seen does not count).
    const bool settled = WaitUntil(
        [&] {
          std::lock_guard<std::mutex> lock(stateMutex);
          const auto it = pendingBarCommands.find(id);
          return it == pendingBarCommands.end() || (it->second.acknowledged && !it->second.inFlight);
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
    if (!settled) throw std::runtime_error("the command was never acknowledged");
    ClickTimes times;
    times.arrived = ArrivalNs(NextCommandFor(kBar)) - clickedAt;
    times.handlerReturned = returnedAt - clickedAt;
    const auto since = [clickedAt](std::int64_t at) { return at == 0 ? -1 : at - clickedAt; };
    times.laneWoke = since(hops.laneWoke);
    times.toLibcurl = since(hops.toLibcurl);
    times.sending = since(hops.sending);
    return times;
  }

  // The floor's command; returns when the service has logged it, with the
  // nanoseconds from the call to its arrival and to libcurl's moment of
  // writing it.
  std::pair<std::int64_t, std::int64_t> PostOnBareHandle() {
    const std::int64_t startedAt = NowNs();
    if (floor_.Perform() != 404) throw std::runtime_error("the floor's POST was not answered 404");
    return {ArrivalNs(NextCommandFor(kFloorLight)) - startedAt, floor_.sendingAt() - startedAt};
  }

 private:
  std::int64_t ArrivalNs(const nlohmann::json& record) const {
    return serviceStartNs_ + static_cast<std::int64_t>(record["t"].get<double>() * 1e9);
  }

  // The first command for `light` the service logged after the last record
  // read; waits for it (bounded) since a served state read back by the poll
  // can settle the entry a moment before the command lands.
  nlohmann::json NextCommandFor(const std::string& light) {
    nlohmann::json found;
    const bool seen = WaitUntil(
        [&] {
          for (const nlohmann::json& record : service_.requests(seq_)) {
            seq_ = record.at("seq").get<std::uint64_t>();
            if (found.is_null() && IsCommandFor(record, light)) found = record;
          }
          return !found.is_null();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
    if (!seen) throw std::runtime_error("the service logged no command for " + light + " within 10 s");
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
  BareHandle floor_;
  std::unique_ptr<CVrnPlugIn> plugin_;
  CVrnScreen* screen_ = nullptr;
  std::int64_t serviceStartNs_ = 0;
  std::uint64_t seq_ = 0;  // the last record of the service's log read
};

void BM_ClickToServicePost(benchmark::State& state) {
  std::unique_ptr<Bench> bench;
  try {
    bench = std::make_unique<Bench>(state.range(0) != 0);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());  // the loop below then runs no iteration
  }
  std::vector<double> clickMs;
  std::vector<double> floorMs;
  std::vector<double> floorSendingMs;
  std::vector<double> returnedMs, wokeMs, libcurlMs, sendingMs;
  clickMs.reserve(kSwitches);
  floorMs.reserve(kSwitches);
  // Without a random pause every click would follow the last acknowledgement
  // at the same point of the worker's slice.
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> pauseUs(0, 99'999);
  const auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };
  for (auto _ : state) {
    ClickTimes click;
    std::pair<std::int64_t, std::int64_t> floor;
    try {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
      floor = bench->PostOnBareHandle();
      std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
      state.ResumeTiming();
      click = bench->ClickOnce();
    } catch (const std::exception& e) {
      // Reported as the run's error instead of ending the program unprinted.
      state.SkipWithError(e.what());
      break;
    }
    state.SetIterationTime(static_cast<double>(click.arrived) / 1e9);
    clickMs.push_back(ms(click.arrived));
    floorMs.push_back(ms(floor.first));
    floorSendingMs.push_back(ms(floor.second));
    returnedMs.push_back(ms(click.handlerReturned));
    if (click.laneWoke >= 0) wokeMs.push_back(ms(click.laneWoke));
    if (click.toLibcurl >= 0) libcurlMs.push_back(ms(click.toLibcurl));
    if (click.sending >= 0) sendingMs.push_back(ms(click.sending));
  }
  if (state.error_occurred()) return;
  state.counters["switches"] = static_cast<double>(clickMs.size());
  state.counters["median_ms"] = Percentile(clickMs, 0.5);
  state.counters["p90_ms"] = Percentile(clickMs, 0.9);
  state.counters["p99_ms"] = Percentile(clickMs, 0.99);
  state.counters["max_ms"] = Percentile(clickMs, 1.0);
  state.counters["floor_median_ms"] = Percentile(floorMs, 0.5);
  state.counters["ratio"] = Percentile(clickMs, 0.5) / Percentile(floorMs, 0.5);
  // The hops, each from the click; a hop never seen has no median.
  const auto hop = [&](const char* name, const std::vector<double>& values) {
    if (!values.empty()) state.counters[name] = Percentile(values, 0.5);
  };
  hop("returned_ms", returnedMs);
  hop("lane_woke_ms", wokeMs);
  hop("to_libcurl_ms", libcurlMs);
  hop("sending_ms", sendingMs);
  hop("floor_sending_ms", floorSendingMs);
}
BENCHMARK(BM_ClickToServicePost)
    ->ArgName("service_apart")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(kSwitches)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
