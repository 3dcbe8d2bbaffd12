// A full refresh of one radar screen showing 500 stop bars of 5 airports
// (the default circle style, IHP dots on every fifth bar, bars of this
// controller, of another and of nobody, lit and dark) through the plug-in's
// real drawing path, beside its floor: what one refresh drew, recorded
// through the drawing layer and turned before timing into the bare Cairo
// and pixman calls that paint the same pixels by the layer's means
// (cairo_replay.h). The plug-in side also projects every bar, applies the
// display rules and goes through the drawing layer. Before anything is
// timed the program checks that the floor paints exactly the refresh's
// pixels. Goal: at most 1.2 times the floor's time.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cairo_replay.h"
#include "host/screen.h"
#include "interleaved.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "support/fake_host.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kAirports = 5;
constexpr int kBarsPerAirport = 100;
constexpr double kPixelsPerDegree = 1e5;  // about 1.1 m per pixel near the equator

// A host whose radar area is the whole bitmap, over a flat projection.
class BenchHost : public FakeHost {
 public:
  RECT GetRadarArea(const RevaDiridPlugIn::CRadarScreen*) override { return RECT{0, 0, kWidth, kHeight}; }
  POINT PositionToPixel(const RevaDiridPlugIn::CRadarScreen*, double latitude, double longitude) override {
    return POINT{static_cast<LONG>(std::lround(kWidth / 2.0 + longitude * kPixelsPerDegree)),
                 static_cast<LONG>(std::lround(kHeight / 2.0 - latitude * kPixelsPerDegree))};
  }
  void PixelToPosition(const RevaDiridPlugIn::CRadarScreen*, POINT pt, double* latitude,
                       double* longitude) override {
    *latitude = (kHeight / 2.0 - pt.y) / kPixelsPerDegree;
    *longitude = (pt.x - kWidth / 2.0) / kPixelsPerDegree;
  }
};

LatLon At(double x, double y) {
  return LatLon{(kHeight / 2.0 - y) / kPixelsPerDegree, (x - kWidth / 2.0) / kPixelsPerDegree};
}

// Airports side by side, each a grid of 5 x 20 bars of about 60 px.
void InstallBars() {
  std::lock_guard<std::mutex> lock(stateMutex);
  barTable.clear();
  for (int a = 0; a < kAirports; ++a) {
    const std::string icao = "KB0" + std::to_string(a);
    const std::string runway = "09/27";
    for (int i = 0; i < kBarsPerAirport; ++i) {
      const double x = 20 + a * 380 + (i % 5) * 72;
      const double y = 30 + (i / 5) * 51;
      StopBar bar;
      bar.airport = icao;
      char id[16];  // not "B" + std::to_string(i): GCC 12 warns falsely on that in Release
      std::snprintf(id, sizeof id, "B%d", i);
      bar.id = id;
      bar.name = bar.id;
      bar.nodes = {At(x, y), At(x + 30, y + 6), At(x + 60, y + 12)};
      bar.runways = {runway};
      bar.face = (i * 37) % 360;
      bar.on = i % 3 != 0;
      bar.serverOn = bar.on;
      if (i % 5 == 4) {
        bar.type = "bar+ihp";
        bar.ihpLit = !bar.on;
      }
      barTable.push_back(bar);
    }
    // Three airports are this controller's, one another's, one nobody's.
    const std::string key = MakeCompositeKey(icao, runway);
    if (a < 3) {
      barClaims[key] = true;
      barClaimOwners[key] = "BENCH_TWR";
    } else if (a == 3) {
      barClaimOwners[key] = "BENCH_GND";
    }
  }
  ++changeCounter;
}

// The fake host, the bars and one screen drawing into a bitmap of the
// screen's size.
class Scene {
 public:
  Scene() : scope_(host_) {
    InstallBars();
    screen_ = CreateScreen("bench", true, true, true, true);
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, kWidth, kHeight);
    old_ = SelectObject(dc_, bitmap_);
    Refresh();  // fonts, table copies and brushes made once, as on a live screen
  }
  ~Scene() {
    screen_->OnScreenClose();
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }

  void Refresh() { screen_->OnScreenRefresh(dc_, RevaDiridPlugIn::REFRESH_PHASE_BEFORE_TAGS); }

  std::vector<gdirecord::Call> RecordedRefresh() {
    gdirecord::Start(dc_);
    Refresh();
    return gdirecord::Stop(dc_);
  }

  // Blackens the bitmap, as a new one is: smoothed text drawn again over
  // itself would not keep its pixels.
  void Clear() {
    const RECT all{0, 0, kWidth, kHeight};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc_, &all, black);
    DeleteObject(black);
  }

  HDC dc() const { return dc_; }

 private:
  BenchHost host_;
  FakeHostScope scope_;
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
}
BENCHMARK(PlugInRefresh)->Unit(benchmark::kMicrosecond)->Repetitions(9);

std::vector<CairoOp> FloorOps() {
  Scene scene;
  return ToCairo(scene.RecordedRefresh(), true, kWidth, kHeight);
}

void Floor(benchmark::State& state) { ReplayEachIteration(state, FloorOps(), kWidth, kHeight); }
BENCHMARK(Floor)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// "" when the floor paints one refresh's pixels exactly; else how not.
std::string FloorDiffers() {
  Scene scene;
  scene.Clear();
  const std::vector<CairoOp> ops = ToCairo(scene.RecordedRefresh(), true, kWidth, kHeight);
  FloorSurface floor(kWidth, kHeight);
  floor.Draw(ops);
  return PixelsDiffer(scene.dc(), floor);
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::string why = FloorDiffers(); !why.empty()) {
    std::fprintf(stderr, "bars_bench: the floor does not paint the refresh's pixels: %s\n", why.c_str());
    return 1;
  }
  std::fprintf(stderr, "bars_bench: the floor paints the refresh's pixels exactly (%d x %d)\n", kWidth, kHeight);
  return RunBenchmarksInterleaved(argc, argv);
}
