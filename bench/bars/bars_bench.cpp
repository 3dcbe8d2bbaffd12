// A full refresh of one radar screen showing 500 stop bars of 5 airports
// (the default circle style, IHP dots on every fifth bar, bars of this
// controller, of another and of nobody, lit and dark) through the plug-in's
// real drawing path, beside the same geometry drawn with bare Cairo calls.
// The bare side replays what one refresh drew, recorded through the drawing
// layer and turned into Cairo paths before timing, so it is pure
// rasterisation; the plug-in side also projects every bar, applies the
// display rules and goes through the drawing layer. Goal: at most 1.2 times
// the bare time.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "host/screen.h"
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

// One drawing operation of the replay, in Cairo's terms.
struct CairoOp {
  enum Kind { kFill, kStroke, kEllipse, kBox } kind = kFill;
  std::vector<double> xy;  // path points, or centre and radii for an ellipse, or a box
  bool closed = false;
  bool fill = false;
  bool stroke = false;
  double fillRgb[3] = {0, 0, 0};
  double strokeRgb[3] = {0, 0, 0};
  double width = 1;
  cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND;
};

void Rgb(COLORREF c, double out[3]) {
  out[0] = GetRValue(c) / 255.0;
  out[1] = GetGValue(c) / 255.0;
  out[2] = GetBValue(c) / 255.0;
}

// Cairo paths for the recorded calls, as the drawing layer builds them.
std::vector<CairoOp> ToCairo(const std::vector<gdirecord::Call>& calls) {
  std::vector<CairoOp> ops;
  for (const gdirecord::Call& call : calls) {
    CairoOp op;
    Rgb(call.brush.colour, op.fillRgb);
    Rgb(call.pen.colour, op.strokeRgb);
    op.width = call.pen.width;
    op.cap = (call.pen.width == 1 || (call.pen.style & PS_ENDCAP_MASK) == PS_ENDCAP_FLAT) ? CAIRO_LINE_CAP_BUTT
                                                                                          : CAIRO_LINE_CAP_ROUND;
    op.stroke = call.pen.draws;
    op.fill = call.brush.draws;
    const double offset = call.pen.width % 2 ? 0.5 : 0.0;
    switch (call.shape) {
      case gdirecord::Shape::kPolygon:
        if (op.fill && call.points.size() >= 3) {
          CairoOp fill = op;
          fill.kind = CairoOp::kFill;
          fill.closed = true;
          for (const POINT& p : call.points) fill.xy.insert(fill.xy.end(), {p.x + 0.5, p.y + 0.5});
          ops.push_back(fill);
        }
        if (op.stroke) {
          op.kind = CairoOp::kStroke;
          op.closed = true;
          for (const POINT& p : call.points) op.xy.insert(op.xy.end(), {p.x + offset, p.y + offset});
          ops.push_back(op);
        }
        break;
      case gdirecord::Shape::kPolyline:
        op.kind = CairoOp::kStroke;
        for (const POINT& p : call.points) op.xy.insert(op.xy.end(), {p.x + offset, p.y + offset});
        ops.push_back(op);
        break;
      case gdirecord::Shape::kEllipse: {
        op.kind = CairoOp::kEllipse;
        const double inset = op.stroke ? call.pen.width / 2.0 : 0.0;
        const POINT a = call.points[0];
        const POINT b = call.points[1];
        op.xy = {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (b.x - a.x) / 2.0 - inset, (b.y - a.y) / 2.0 - inset};
        ops.push_back(op);
        break;
      }
      case gdirecord::Shape::kFillRect:
      case gdirecord::Shape::kRectangle:
        op.kind = CairoOp::kBox;
        op.xy = {double(call.points[0].x), double(call.points[0].y), double(call.points[1].x - call.points[0].x),
                 double(call.points[1].y - call.points[0].y)};
        ops.push_back(op);
        break;
      default:
        break;  // the button's label: text is not part of the bars' geometry
    }
  }
  return ops;
}

void AddEllipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  constexpr double k = 0.5522847498307936;
  cairo_new_path(cr);
  cairo_move_to(cr, cx + rx, cy);
  cairo_curve_to(cr, cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  cairo_curve_to(cr, cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  cairo_curve_to(cr, cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  cairo_curve_to(cr, cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  cairo_close_path(cr);
}

void Replay(cairo_t* cr, const std::vector<CairoOp>& ops) {
  for (const CairoOp& op : ops) {
    cairo_new_path(cr);
    switch (op.kind) {
      case CairoOp::kFill:
      case CairoOp::kStroke:
        cairo_move_to(cr, op.xy[0], op.xy[1]);
        for (std::size_t i = 2; i + 1 < op.xy.size(); i += 2) cairo_line_to(cr, op.xy[i], op.xy[i + 1]);
        if (op.closed) cairo_close_path(cr);
        if (op.kind == CairoOp::kFill) {
          cairo_set_source_rgb(cr, op.fillRgb[0], op.fillRgb[1], op.fillRgb[2]);
          cairo_fill(cr);
        } else {
          cairo_set_line_width(cr, op.width);
          cairo_set_line_cap(cr, op.cap);
          cairo_set_source_rgb(cr, op.strokeRgb[0], op.strokeRgb[1], op.strokeRgb[2]);
          cairo_stroke(cr);
        }
        break;
      case CairoOp::kEllipse:
        AddEllipse(cr, op.xy[0], op.xy[1], op.xy[2], op.xy[3]);
        if (op.fill) {
          cairo_set_source_rgb(cr, op.fillRgb[0], op.fillRgb[1], op.fillRgb[2]);
          cairo_fill_preserve(cr);
        }
        if (op.stroke) {
          cairo_set_line_width(cr, op.width);
          cairo_set_line_cap(cr, op.cap);
          cairo_set_source_rgb(cr, op.strokeRgb[0], op.strokeRgb[1], op.strokeRgb[2]);
          cairo_stroke(cr);
        } else {
          cairo_new_path(cr);
        }
        break;
      case CairoOp::kBox:
        cairo_rectangle(cr, op.xy[0], op.xy[1], op.xy[2], op.xy[3]);
        cairo_set_source_rgb(cr, op.fillRgb[0], op.fillRgb[1], op.fillRgb[2]);
        cairo_fill(cr);
        break;
    }
  }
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

void BareCairo(benchmark::State& state) {
  std::vector<CairoOp> ops;
  {
    Scene scene;
    ops = ToCairo(scene.RecordedRefresh());
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (auto _ : state) {
    Replay(cr, ops);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[100]);
  }
  state.counters["ops"] = static_cast<double>(ops.size());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BareCairo)->Unit(benchmark::kMicrosecond)->Repetitions(9);

}  // namespace
