// Thousands of follow-the-greens sessions of this controller in the
// service's state, none of them on the radar (as a hostile or broken
// service could list them): one host timer call, one full refresh of a
// screen over KROC with one of the routes shown and the FTG list open (also
// right after changeCounter moved, and right after one session changed),
// and the application of an airport's FTG state that size.
//
// The scene is the busy tick of bench/timer (five active airports, 300
// aircraft, the traffic document due on every call) with KROC's network
// published and N sessions there, each with a route of 6 to 14 edges; 20 of
// the flights are on the radar and roll along their routes, 8 m a call. The
// timer call is measured with the FTG share split out, beside the same call
// without sessions, and once more with the network read anew before every
// call (a republication). Its budget is the busy tick's: median at most
// 1 ms, 99th percentile at most 3 ms.
//
// The worker threads are stopped once the plug-in is loaded, so nothing
// else contends for stateMutex; the windows a call queues are taken out
// between calls, as the worker would.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../support/percentile.h"
#include "../support/busy_scene.h"
#include "ftg/network/route_geometry.h"
#include "ftg/network_fixture.h"
#include "ftg/session/upkeep.h"
#include "host/plugin.h"
#include "host/screen.h"
#include "platform/gdi/gdi.h"
#include "platform/sys/clock.h"
#include "scope/ftg_overlay.h"
#include "state/geometry.h"
#include "state/ftg_state_apply.h"
#include "state/shared_state.h"
#include "state/traffic.h"
#include "support/fake_host.h"
#include "util/log.h"
#include "util/paths.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr double kMetresPerPixel = 2.0;
constexpr LatLon kKroc{43.1190, -77.6700};
constexpr benchscene::FlatView kView{kKroc, kWidth, kHeight, kMetresPerPixel};
constexpr int kOtherAircraft = 300;
constexpr int kRolling = 20;
constexpr const char* kMe = "KROC_TWR";

using benchscene::AirportSite;
constexpr AirportSite kSites[] = {{"KROC", kKroc.lat, kKroc.lon},
                                  {"EDDM", 48.3538, 11.7861},
                                  {"EDDK", 50.8659, 7.1427},
                                  {"EDDL", 51.2895, 6.7668},
                                  {"EDDH", 53.6304, 9.9882}};

// A host that finds a radar target by its callsign through an index, as a
// host does, and whose radar area is a flat projection over KROC.
class SessionsHost : public benchscene::IndexedHost {
 public:
  RECT GetRadarArea(const RevaDiridPlugIn::CRadarScreen*) override { return kView.Area(); }
  POINT PositionToPixel(const RevaDiridPlugIn::CRadarScreen*, double latitude, double longitude) override {
    return kView.ToPixel(latitude, longitude);
  }
  void PixelToPosition(const RevaDiridPlugIn::CRadarScreen*, POINT pt, double* latitude,
                       double* longitude) override {
    kView.ToPosition(pt, latitude, longitude);
  }
};

using benchscene::WalkRoute;

// A flight on the radar rolling along its route.
struct Rolling {
  std::size_t target = 0;
  std::vector<LatLon> line;
  double length = 0.0;
  double along = 0.0;
};

class SessionsScene {
 public:
  explicit SessionsScene(int sessions) : scope_(host_) {
    char folder[] = "/tmp/varnoke-bench-XXXXXX";
    if (mkdtemp(folder)) SetPluginFolderForTest(folder);
    benchscene::AddAirports(host_, kSites, true);
    benchscene::AddBusyTraffic(host_, kSites, kOtherAircraft);
    host_.connectionType = RevaDiridPlugIn::CONNECTION_TYPE_DIRECT;
    host_.hasController = true;
    host_.controllerCallsign = kMe;
    plugin_ = std::make_unique<CVrnPlugIn>();
    pluginInstance = plugin_.get();
    benchscene::StopWorkerThreads();
    InstallSessions(sessions);
    host_.Index();
    plugin_->OnHostTimer();

    screen_ = CreateScreen("bench", true, true, true, true);
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, kWidth, kHeight);
    old_ = SelectObject(dc_, bitmap_);
    Refresh();  // fonts, copies and pens made once, as on a live screen
  }

  ~SessionsScene() {
    screen_->OnScreenClose();
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    pluginInstance = nullptr;
    plugin_.reset();
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport.clear();
    taxiNetworks.clear();
    ftgShownRoutes.clear();
    ftgPanelOpen = false;
  }

  // One timer call after the clock moved a traffic period; nanoseconds.
  std::int64_t TimerCall() {
    AdvanceClockForTest(kTrafficPeriodNs);
    MoveRolling(8.0);
    ftgTickSplit = FtgTickSplit{};
    const auto start = std::chrono::steady_clock::now();
    plugin_->OnHostTimer();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  }

  // The service publishes KROC's network again (the same edges, read anew):
  // whatever the tick kept of the old one goes.
  void Republish() {
    std::lock_guard<std::mutex> lock(stateMutex);
    TaxiNetwork network = taxiNetworks["KROC"];
    network.receivedAt = ++republished_;
    taxiNetworks["KROC"] = std::move(network);
  }

  // One full refresh of the screen; nanoseconds.
  std::int64_t Refresh() {
    const auto start = std::chrono::steady_clock::now();
    screen_->OnScreenRefresh(dc_, RevaDiridPlugIn::REFRESH_PHASE_BEFORE_TAGS);
    screen_->OnScreenRefresh(dc_, RevaDiridPlugIn::REFRESH_PHASE_AFTER_LISTS);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  }

  // Moves the rolling flights on, so the screen draws them anew.
  void MoveRolling(double metres) {
    for (Rolling& flight : rolling_) {
      flight.along = std::fmod(flight.along + metres, flight.length);
      LatLon at;
      PointAlongPath(flight.line, flight.along, at);
      host_.targets[flight.target].lat = at.lat;
      host_.targets[flight.target].lon = at.lon;
    }
    std::lock_guard<std::mutex> lock(stateMutex);
    queued_ = ftgOutbox.size();
    ftgOutbox.clear();
    for (const AirportSite& site : kSites) lightStatusStamps[site.icao] = NowSeconds();
  }

  std::size_t WindowsQueued() const { return queued_; }

  // Something else the screens show changed: changeCounter moves, the FTG
  // state stays as it is.
  void MoveChangeCounter() {
    std::lock_guard<std::mutex> lock(stateMutex);
    ++changeCounter;
  }

  // One session is offered to another controller, or the offer is taken
  // back: the FTG state changed.
  void ToggleHandoff() {
    std::lock_guard<std::mutex> lock(stateMutex);
    FtgServerState& state = ftgStateByAirport["KROC"];
    FtgSession& session = state.sessions[state.active.back()];
    session.ho = session.ho.empty() ? "KROC_GND" : "";
    ++changeCounter;
  }

 private:
  // KROC's network; `count` sessions under this controller, each with a
  // route of 6 to 14 edges; the first kRolling of them on the radar at a
  // point of their routes; the first route shown; the FTG list open.
  void InstallSessions(int count) {
    const TaxiNetwork network = ftgtest::SampleNetwork("KROC");
    std::lock_guard<std::mutex> lock(stateMutex);
    taxiNetworks["KROC"] = network;
    FtgServerState& state = ftgStateByAirport["KROC"];
    state = FtgServerState{};
    state.rev = network.pubRev;
    state.atcs = {kMe, "KROC_GND"};
    ftgShownRoutes.clear();
    for (int i = 0; i < count; ++i) {
      const std::string callsign = "SES" + std::to_string(10000 + i);
      const std::vector<std::int32_t> route =
          WalkRoute(network, static_cast<std::size_t>(i * 7) % network.edges.size(), 6 + i % 9);
      state.active.push_back(callsign);
      FtgSession& session = state.sessions[callsign];
      session.by = kMe;
      session.plat = "sim";
      state.routes[callsign] = route;
      if (i < kRolling) {
        Rolling flight;
        flight.line = ChainRouteEdges(network, route);
        flight.length = RouteLengthMetres(flight.line);
        flight.along = std::fmod(37.0 * i, std::max(flight.length, 1.0));
        flight.target = host_.targets.size();
        FakeTarget target;
        target.callsign = callsign;
        target.groundSpeed = 12;
        target.hasFlightPlan = true;
        target.plan = {"KROC", "KBOS", "B738", "22", "", "TAXI", 'M'};
        host_.targets.push_back(target);
        rolling_.push_back(std::move(flight));
      }
    }
    if (!state.active.empty()) ftgShownRoutes.insert(state.active.front());
    myCallsign = kMe;
    ftgPanelOpen = true;
    ++changeCounter;
  }

  SessionsHost host_;
  FakeHostScope scope_;
  std::unique_ptr<CVrnPlugIn> plugin_;
  CVrnScreen* screen_ = nullptr;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  std::vector<Rolling> rolling_;
  std::size_t queued_ = 0;
  std::int64_t republished_ = 1000;
};

// The timer call with N sessions, the FTG share split out; after a
// republication of the network on every call when `republish` is set.
void TimerCalls(benchmark::State& state, bool republish) {
  SessionsScene scene(static_cast<int>(state.range(0)));
  std::vector<double> callsUs, ftgUs, windowUs, upkeepUs, labelsUs, windows;
  for (auto _ : state) {
    if (republish) scene.Republish();
    const std::int64_t ns = scene.TimerCall();
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    callsUs.push_back(static_cast<double>(ns) / 1e3);
    ftgUs.push_back(static_cast<double>(ftgTickSplit.Total()) / 1e3);
    windowUs.push_back(static_cast<double>(ftgTickSplit.windowNs) / 1e3);
    upkeepUs.push_back(static_cast<double>(ftgTickSplit.upkeepNs + ftgTickSplit.handOverNs) / 1e3);
    labelsUs.push_back(static_cast<double>(ftgTickSplit.labelsNs) / 1e3);
    windows.push_back(static_cast<double>(scene.WindowsQueued()));
  }
  state.counters["median_us"] = Percentile(callsUs, 0.5);
  state.counters["p99_us"] = Percentile(callsUs, 0.99);
  state.counters["ftg_us"] = Percentile(ftgUs, 0.5);
  state.counters["ftgWindow_us"] = Percentile(windowUs, 0.5);
  state.counters["ftgUpkeep_us"] = Percentile(upkeepUs, 0.5);
  state.counters["ftgLabels_us"] = Percentile(labelsUs, 0.5);
  state.counters["windowsPerCall"] = Percentile(windows, 0.5);
}

// No session at all is the floor of the call, its noise included.
void TimerCall(benchmark::State& state) { TimerCalls(state, false); }
BENCHMARK(TimerCall)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(3);

// Every call right after the network was read anew, as after a
// republication: what the tick kept of each route is made again.
void TimerCallAfterRepublish(benchmark::State& state) { TimerCalls(state, true); }
BENCHMARK(TimerCallAfterRepublish)
    ->Arg(1000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(3);

// What changes between two refreshes.
enum class Between { kNothing, kCounter, kFtgState };

void Refreshes(benchmark::State& state, Between between) {
  SessionsScene scene(static_cast<int>(state.range(0)));
  std::vector<double> refreshUs;
  for (auto _ : state) {
    scene.MoveRolling(8.0);
    if (between == Between::kCounter) scene.MoveChangeCounter();
    if (between == Between::kFtgState) scene.ToggleHandoff();
    const std::int64_t ns = scene.Refresh();
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    refreshUs.push_back(static_cast<double>(ns) / 1e3);
  }
  state.counters["median_us"] = Percentile(refreshUs, 0.5);
  state.counters["p99_us"] = Percentile(refreshUs, 0.99);
}

// One full refresh with N sessions: the overlay works out every session's
// route on the airport it draws, and the list panel lists them.
void ScreenRefresh(benchmark::State& state) { Refreshes(state, Between::kNothing); }
BENCHMARK(ScreenRefresh)
    ->Arg(1000)
    ->Arg(2500)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(3);

// 1,000 and 5,000 sessions, timed by the scene, three runs.
void TwoSizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(0.5)->Repetitions(3);
}

// The same after something else the screens show changed (changeCounter
// moved): the screen compares its copy of the FTG states with the shared
// one.
void ScreenRefreshAfterOtherChange(benchmark::State& state) { Refreshes(state, Between::kCounter); }
BENCHMARK(ScreenRefreshAfterOtherChange)->Apply(TwoSizes);

// The same after one session changed in the FTG state: the screen copies
// the airport's state and works its rows and routes out again.
void ScreenRefreshAfterFtgChange(benchmark::State& state) { Refreshes(state, Between::kFtgState); }
BENCHMARK(ScreenRefreshAfterFtgChange)->Apply(TwoSizes);

// An airport's FTG state with N sessions of this controller, each with a
// route of 10 edges and a greens end.
FtgServerState ServedState(int count) {
  FtgServerState state;
  state.rev = "p1";
  state.atcs = {kMe, "KROC_GND"};
  for (int i = 0; i < count; ++i) {
    const std::string callsign = "SES" + std::to_string(10000 + i);
    state.active.push_back(callsign);
    FtgSession& session = state.sessions[callsign];
    session.by = kMe;
    session.plat = "sim";
    std::vector<std::int32_t>& route = state.routes[callsign];
    for (int k = 0; k < 10; ++k) route.push_back(i % 200 + k);
    state.ends[callsign] = 400.0;
  }
  return state;
}

// Applying an airport's FTG state of N sessions under stateMutex, as the
// worker and the poll thread do: the state read again unchanged (what most
// reads bring), or with one session handed off. The state handed in is
// copied before the clock starts; the one it replaces is freed inside.
void ApplyStates(benchmark::State& state, bool oneChanged) {
  const FtgServerState served = ServedState(static_cast<int>(state.range(0)));
  FtgServerState handedOff = served;
  handedOff.sessions.begin()->second.ho = "KROC_GND";
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgStateByAirport["KROC"] = served;
  }
  std::vector<double> applyUs;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    FtgServerState fresh = oneChanged && flip ? handedOff : served;
    const auto start = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      ApplyFtgState("KROC", std::move(fresh), NowSeconds());
    }
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(static_cast<double>(ns) / 1e9);
    applyUs.push_back(static_cast<double>(ns) / 1e3);
  }
  state.counters["median_us"] = Percentile(applyUs, 0.5);
  state.counters["p99_us"] = Percentile(applyUs, 0.99);
  std::lock_guard<std::mutex> lock(stateMutex);
  ftgStateByAirport.clear();
  ftgRequestedKeys.clear();
}

void ApplyStateAgain(benchmark::State& state) { ApplyStates(state, false); }
BENCHMARK(ApplyStateAgain)
    ->Arg(1000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(3);

void ApplyStateOneChanged(benchmark::State& state) { ApplyStates(state, true); }
BENCHMARK(ApplyStateOneChanged)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5)
    ->Repetitions(3);

}  // namespace
