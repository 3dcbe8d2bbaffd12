// A full refresh of one radar screen over KROC with follow-the-greens on
// it: the taxi network, 20 shown routes with their lit and held greens, the
// flights' traffic dots and the aircraft menu open, through the plug-in's
// real drawing path, beside the same primitives drawn with bare Cairo calls
// (recorded through the drawing layer and turned into Cairo calls before
// timing: pure rasterisation). The plug-in side also copies the tables,
// projects the network, works out where each aircraft stands on its route
// and which greens are lit, and builds the menu; what follows from the
// network and the routes alone it keeps between refreshes, as on a live
// screen.
// Goal: at most 1.2 times the bare time. OverlayRepaint is the fast repaint
// of the same screen, which must register nothing.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "../support/busy_scene.h"
#include "cairo_replay.h"
#include "ftg/actions/ftg_tags.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/network_fixture.h"
#include "ftg/session/upkeep.h"
#include "ftg/views/ftg_view.h"
#include "host/screen.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "scope/ftg_overlay.h"
#include "state/ftg_state.h"
#include "state/shared_state.h"
#include "state/taxi_network.h"
#include "support/fake_host.h"
#include "util/loaded_plugin.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRoutes = 20;
constexpr double kMetresPerPixel = 1.5;
constexpr LatLon kCentre{43.1190, -77.6700};
constexpr benchscene::FlatView kView{kCentre, kWidth, kHeight, kMetresPerPixel};

// A host whose radar area is the whole bitmap, over a flat projection of
// KROC.
class BenchHost : public FakeHost {
 public:
  RECT GetRadarArea(const RevaDiridPlugIn::CRadarScreen*) override { return kView.Area(); }
  POINT PositionToPixel(const RevaDiridPlugIn::CRadarScreen*, double latitude, double longitude) override {
    return kView.ToPixel(latitude, longitude);
  }
  void PixelToPosition(const RevaDiridPlugIn::CRadarScreen*, POINT pt, double* latitude,
                       double* longitude) override {
    kView.ToPosition(pt, latitude, longitude);
  }
  void AddScreenObject(RevaDiridPlugIn::CRadarScreen*, int, const char*, RECT, bool, const char*) override {
    ++registered;
  }

  std::size_t registered = 0;
};

class BenchPlugIn : public RevaDiridPlugIn::CPlugIn {
 public:
  BenchPlugIn() : CPlugIn(RevaDiridPlugIn::COMPATIBILITY_CODE, "Varnoke", "1.6.2", "bench", "bench") {}
};

BenchPlugIn* benchPlugIn = nullptr;

using benchscene::WalkRoute;

// KROC's network published, 20 flights in FTG there (half of them this
// controller's), each route shown with its first half lit, the flights on
// the radar at their routes' starts, and the aircraft menu of the first open.
void InstallFtg(BenchHost& host) {
  const TaxiNetwork network = ftgtest::SampleNetwork("KROC");
  std::lock_guard<std::mutex> lock(stateMutex);
  taxiNetworks["KROC"] = network;
  activeAirports = {"KROC"};
  airportPositions["KROC"] = kCentre;
  myCallsign = "KROC_TWR";
  FtgServerState& state = ftgStateByAirport["KROC"];
  state = FtgServerState{};
  state.rev = network.pubRev;
  state.atcs = {"KROC_TWR", "KROC_GND"};
  ftgShownRoutes.clear();
  host.targets.clear();
  const std::size_t step = network.edges.size() / kRoutes;
  for (int i = 0; i < kRoutes; ++i) {
    const std::string callsign = "FTG" + std::to_string(100 + i);
    const std::vector<std::int32_t> route = WalkRoute(network, static_cast<std::size_t>(i) * step, 12);
    state.active.push_back(callsign);
    state.sessions[callsign].by = i % 2 ? "KROC_GND" : "KROC_TWR";
    state.routes[callsign] = route;
    for (std::size_t k = 0; k < route.size() / 2; ++k) state.greens.insert(route[k]);
    ftgShownRoutes.insert(callsign);
    const TaxiEdge* first = nullptr;
    for (const TaxiEdge& edge : network.edges)
      if (edge.id == route.front()) first = &edge;
    FakeTarget target;
    target.callsign = callsign;
    target.lat = first->points.front().lat;
    target.lon = first->points.front().lon;
    target.groundSpeed = 12;
    target.hasFlightPlan = true;
    target.plan.origin = "KROC";
    target.plan.destination = "KBOS";
    target.plan.departureRunway = "22";
    host.targets.push_back(target);
  }
  ftgAircraftMenuOpen = true;
  ftgPanelCallsign = "FTG100";
  ftgPanelIcao = "KROC";
  ftgMenuPos = FtgMenuPos{400, 300, 280};
  ++changeCounter;
}

// The fake host, KROC's FTG and one screen drawing into a bitmap of the
// screen's size.
class Scene {
 public:
  Scene() : scope_(host_) {
    plugIn_ = std::make_unique<BenchPlugIn>();
    benchPlugIn = plugIn_.get();
    SetLoadedPlugInFinder([]() -> RevaDiridPlugIn::CPlugIn* { return benchPlugIn; });
    InstallFtg(host_);
    screen_ = CreateScreen("bench", true, true, true, true);
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, kWidth, kHeight);
    old_ = SelectObject(dc_, bitmap_);
    Refresh();  // fonts, table copies and pens made once, as on a live screen
  }
  ~Scene() {
    screen_->OnScreenClose();
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    SetLoadedPlugInFinder(nullptr);
    benchPlugIn = nullptr;
  }

  void Refresh() {
    screen_->OnScreenRefresh(dc_, RevaDiridPlugIn::REFRESH_PHASE_BEFORE_TAGS);
    screen_->OnScreenRefresh(dc_, RevaDiridPlugIn::REFRESH_PHASE_AFTER_LISTS);
  }

  std::vector<gdirecord::Call> RecordedRefresh() {
    gdirecord::Start(dc_);
    Refresh();
    return gdirecord::Stop(dc_);
  }

  HDC dc() const { return dc_; }
  CVrnScreen& screen() { return *screen_; }
  std::size_t Registered() const { return host_.registered; }

 private:
  BenchHost host_;
  FakeHostScope scope_;
  std::unique_ptr<BenchPlugIn> plugIn_;
  CVrnScreen* screen_ = nullptr;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

void PlugInRefresh(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.Refresh();
    benchmark::DoNotOptimize(GetPixel(scene.dc(), 100, 100));
  }
  const std::vector<gdirecord::Call> calls = scene.RecordedRefresh();
  state.counters["calls"] = static_cast<double>(calls.size());
  double lines = 0, ellipses = 0, texts = 0;
  for (const gdirecord::Call& call : calls) {
    lines += call.shape == gdirecord::Shape::kPolyline || call.shape == gdirecord::Shape::kLine;
    ellipses += call.shape == gdirecord::Shape::kEllipse;
    texts += call.shape == gdirecord::Shape::kText || call.shape == gdirecord::Shape::kDrawText;
  }
  state.counters["lines"] = lines;
  state.counters["ellipses"] = ellipses;
  state.counters["texts"] = texts;
}
BENCHMARK(PlugInRefresh)->Unit(benchmark::kMicrosecond)->Repetitions(9);

void BareCairo(benchmark::State& state) {
  std::vector<CairoOp> ops;
  {
    Scene scene;
    ops = ToCairo(scene.RecordedRefresh(), true, kWidth, kHeight);
  }
  ReplayEachIteration(state, ops, kWidth, kHeight);
}
BENCHMARK(BareCairo)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// The overlay alone, as the fast repaint draws it; it registers nothing.
void OverlayRepaint(benchmark::State& state) {
  Scene scene;
  const std::size_t before = scene.Registered();
  scene.screen().overlayOnly = true;
  for (auto _ : state) {
    DrawFtgRoutePreview(scene.screen(), scene.dc());
    benchmark::DoNotOptimize(GetPixel(scene.dc(), 100, 100));
  }
  scene.screen().overlayOnly = false;
  state.counters["registered"] = static_cast<double>(scene.Registered() - before);
  if (scene.Registered() != before) state.SkipWithError("the overlay-only repaint registered objects");
}
BENCHMARK(OverlayRepaint)->Unit(benchmark::kMicrosecond)->Repetitions(9);

}  // namespace
