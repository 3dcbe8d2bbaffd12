// One radar picture of 300 stop bars with 10 lights each (a polyline, ten
// small circles and a text label per bar), drawn through the drawing layer
// and with bare Cairo and pixman calls on the same kind of surface. The
// layer should cost at most a fifth more than its floor, the bare calls
// painting the same pixels the way the layer does (BareCairo/lights:0, the
// coverage of each shape made once and composited with pixman at each
// light); the program checks that they are the same pixels before anything
// is timed.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cairo_replay.h"
#include "interleaved.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBars = 300;
constexpr int kLights = 10;
constexpr int kRadius = 4;

struct Bar {
  POINT points[3];
  POINT lights[kLights];
  COLORREF colour;
  std::string label;
};

// Bars spread over the screen, each bent once, lights evenly along it.
std::vector<Bar> MakeScene() {
  std::vector<Bar> bars(kBars);
  for (int i = 0; i < kBars; ++i) {
    Bar& bar = bars[i];
    const int x = 40 + (i * 97) % (kWidth - 200);
    const int y = 40 + (i * 53) % (kHeight - 120);
    bar.points[0] = {x, y};
    bar.points[1] = {x + 60, y + 8};
    bar.points[2] = {x + 110, y + 30};
    for (int k = 0; k < kLights; ++k) {
      bar.lights[k] = {x + 5 + k * 11, y + 1 + k * 3};
    }
    bar.colour = (i % 3 == 0)   ? RGB(235, 40, 40)
                 : (i % 3 == 1) ? RGB(120, 126, 134)
                                : RGB(70, 200, 90);
    char label[16];
    std::snprintf(label, sizeof label, "A%d 25C", i);
    bar.label = label;
  }
  return bars;
}

const std::vector<Bar>& Scene() {
  static const std::vector<Bar> scene = MakeScene();
  return scene;
}

// The scene's pens, brushes and font made once, and a bitmap to draw on.
class LayerPicture {
 public:
  LayerPicture() {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, kWidth, kHeight);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    font_ = CreateFontA(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        CLEARTYPE_QUALITY, DEFAULT_PITCH, "Tahoma");
    outline_ = CreatePen(PS_SOLID, 1, RGB(28, 30, 34));
    const COLORREF colours[] = {RGB(235, 40, 40), RGB(120, 126, 134), RGB(70, 200, 90)};
    for (int i = 0; i < 3; ++i) {
      const LOGBRUSH lb{BS_SOLID, colours[i], 0};
      pens_[i] = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 3, &lb, 0, nullptr);
      brushes_[i] = CreateSolidBrush(colours[i]);
    }
    oldFont_ = SelectObject(dc_, font_);
    oldPen_ = SelectObject(dc_, outline_);
    oldBrush_ = SelectObject(dc_, brushes_[0]);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, RGB(216, 216, 220));
  }
  ~LayerPicture() {
    SelectObject(dc_, oldFont_);
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBrush_);
    SelectObject(dc_, oldBitmap_);
    for (int i = 0; i < 3; ++i) {
      DeleteObject(pens_[i]);
      DeleteObject(brushes_[i]);
    }
    DeleteObject(outline_);
    DeleteObject(font_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  LayerPicture(const LayerPicture&) = delete;
  LayerPicture& operator=(const LayerPicture&) = delete;

  void Draw() {
    for (int i = 0; i < kBars; ++i) {
      const Bar& bar = Scene()[i];
      SelectObject(dc_, pens_[i % 3]);
      Polyline(dc_, bar.points, 3);
      SelectObject(dc_, outline_);
      SelectObject(dc_, brushes_[i % 3]);
      for (const POINT& p : bar.lights) {
        Ellipse(dc_, p.x - kRadius, p.y - kRadius, p.x + kRadius, p.y + kRadius);
      }
      TextOutA(dc_, bar.points[2].x + 4, bar.points[2].y - 6, bar.label.data(), int(bar.label.size()));
    }
  }

  HDC dc() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HFONT font_ = nullptr;
  HPEN outline_ = nullptr;
  HPEN pens_[3] = {};
  HBRUSH brushes_[3] = {};
  HGDIOBJ oldBitmap_ = nullptr, oldFont_ = nullptr, oldPen_ = nullptr, oldBrush_ = nullptr;
};

void ThroughTheLayer(benchmark::State& state) {
  LayerPicture picture;
  for (auto _ : state) {
    picture.Draw();
    benchmark::DoNotOptimize(GetPixel(picture.dc(), 100, 100));
  }
}
BENCHMARK(ThroughTheLayer)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// The same, making and freeing the bar's pen for every bar as the stop-bar
// drawing does.
void ThroughTheLayerWithPenPerBar(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HFONT font = CreateFontA(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, "Tahoma");
  HPEN outline = CreatePen(PS_SOLID, 1, RGB(28, 30, 34));
  HGDIOBJ oldFont = SelectObject(dc, font);
  HGDIOBJ oldPen = SelectObject(dc, outline);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(216, 216, 220));
  for (auto _ : state) {
    for (int i = 0; i < kBars; ++i) {
      const Bar& bar = Scene()[i];
      const LOGBRUSH lb{BS_SOLID, bar.colour, 0};
      HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 3, &lb, 0,
                              nullptr);
      HBRUSH brush = CreateSolidBrush(bar.colour);
      SelectObject(dc, pen);
      Polyline(dc, bar.points, 3);
      SelectObject(dc, outline);
      HGDIOBJ previousBrush = SelectObject(dc, brush);
      for (const POINT& p : bar.lights) {
        Ellipse(dc, p.x - kRadius, p.y - kRadius, p.x + kRadius, p.y + kRadius);
      }
      SelectObject(dc, previousBrush);
      DeleteObject(pen);
      DeleteObject(brush);
      TextOutA(dc, bar.points[2].x + 4, bar.points[2].y - 6, bar.label.data(),
               int(bar.label.size()));
    }
    benchmark::DoNotOptimize(GetPixel(dc, 100, 100));
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBitmap);
  DeleteObject(outline);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
}
BENCHMARK(ThroughTheLayerWithPenPerBar)->Unit(benchmark::kMicrosecond)->Repetitions(9);

enum Lights { kMasks = 0, kPaths = 1, kArcs = 2 };

// What the layer asks of Cairo and pixman, written by hand: unsmoothed
// geometry, round ends and joins, grey-smoothed text in the layer's own
// font. The lights: kMasks, the floor, paints the coverage of the fill and
// of the outline, made once, with pixman at every light, as the layer does;
// kPaths builds every light as the path the layer would (and the layer once
// did); kArcs with Cairo's arcs.
class FloorPicture {
 public:
  FloorPicture()
      : fill_(EllipseMask(2 * kRadius, 2 * kRadius, kRadius - 0.5, kRadius - 0.5, false, 1, CAIRO_LINE_CAP_BUTT)),
        outline_(EllipseMask(2 * kRadius, 2 * kRadius, kRadius - 0.5, kRadius - 0.5, true, 1, CAIRO_LINE_CAP_BUTT)),
        outlinePaint_(SolidPaint(kOutline)),
        font_(gdi_internal::MakeSansFont(13, false)) {
    for (const Bar& bar : Scene())
      if (!paints_.count(bar.colour)) paints_[bar.colour] = SolidPaint(bar.colour);
    cairo_set_line_join(surface_.cr(), CAIRO_LINE_JOIN_ROUND);
    cairo_set_scaled_font(surface_.cr(), font_.font.get());
  }

  void Draw(Lights lights) {
    cairo_t* cr = surface_.cr();
    for (int i = 0; i < kBars; ++i) {
      const Bar& bar = Scene()[i];
      cairo_set_line_width(cr, 3);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      surface_.SetColour(bar.colour);
      cairo_new_path(cr);
      cairo_move_to(cr, bar.points[0].x + 0.5, bar.points[0].y + 0.5);
      for (int k = 1; k < 3; ++k) cairo_line_to(cr, bar.points[k].x + 0.5, bar.points[k].y + 0.5);
      cairo_stroke(cr);
      cairo_set_line_width(cr, 1);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      pixman_image_t* paint = paints_.at(bar.colour).get();
      for (const POINT& p : bar.lights) {
        if (lights == kMasks) {
          surface_.Stamp(paint, fill_.get(), p.x - kRadius, p.y - kRadius);
          surface_.Stamp(outlinePaint_.get(), outline_.get(), p.x - kRadius, p.y - kRadius);
          continue;
        }
        if (lights == kPaths) {
          AddEllipse(cr, p.x, p.y, kRadius - 0.5, kRadius - 0.5);
        } else {
          cairo_new_path(cr);
          cairo_arc(cr, p.x, p.y, kRadius - 0.5, 0, 2 * M_PI);
        }
        surface_.SetColour(bar.colour);
        cairo_fill_preserve(cr);
        surface_.SetColour(kOutline);
        cairo_stroke(cr);
      }
      surface_.SetColour(kText);
      cairo_new_path(cr);
      cairo_move_to(cr, bar.points[2].x + 4, bar.points[2].y - 6 + font_.ascent);
      cairo_show_text(cr, bar.label.c_str());
    }
  }

  const FloorSurface& surface() const { return surface_; }

 private:
  static constexpr COLORREF kOutline = RGB(28, 30, 34);
  static constexpr COLORREF kText = RGB(216, 216, 220);
  FloorSurface surface_{kWidth, kHeight};
  PixmanImage fill_, outline_, outlinePaint_;
  std::map<COLORREF, PixmanImage> paints_;
  gdi_internal::FontData font_;
};

void BareCairo(benchmark::State& state) {
  const auto lights = static_cast<Lights>(state.range(0));
  FloorPicture picture;
  for (auto _ : state) {
    picture.Draw(lights);
    benchmark::DoNotOptimize(picture.surface().Pixel(100, 100));
  }
}
BENCHMARK(BareCairo)
    ->ArgName("lights")
    ->Arg(kMasks)
    ->Arg(kPaths)
    ->Arg(kArcs)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9);

// "" when the floor paints the layer's picture exactly; else how not.
std::string FloorDiffers() {
  LayerPicture layer;
  layer.Draw();
  FloorPicture floor;
  floor.Draw(kMasks);
  return PixelsDiffer(layer.dc(), floor.surface());
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::string why = FloorDiffers(); !why.empty()) {
    std::fprintf(stderr, "gdi_bench: the floor does not paint the layer's pixels: %s\n", why.c_str());
    return 1;
  }
  std::fprintf(stderr, "gdi_bench: the floor (lights:0) paints the layer's pixels exactly (%d x %d)\n", kWidth,
               kHeight);
  return RunBenchmarksInterleaved(argc, argv);
}
