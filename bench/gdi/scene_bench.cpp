// One radar picture of 300 stop bars with 10 lights each (a polyline, ten
// small circles and a text label per bar), drawn through the drawing layer
// and with bare Cairo calls on the same kind of surface. The layer should
// cost at most a fifth more than Cairo alone drawing the lights the way the
// layer does (BareCairo/lights:0, one mask per shape painted at each light).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cairo_replay.h"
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

void ThroughTheLayer(benchmark::State& state) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HFONT font = CreateFontA(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, "Tahoma");
  HPEN outline = CreatePen(PS_SOLID, 1, RGB(28, 30, 34));
  const COLORREF colours[] = {RGB(235, 40, 40), RGB(120, 126, 134), RGB(70, 200, 90)};
  HPEN pens[3];
  HBRUSH brushes[3];
  for (int i = 0; i < 3; ++i) {
    const LOGBRUSH lb{BS_SOLID, colours[i], 0};
    pens[i] =
        ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, 3, &lb, 0, nullptr);
    brushes[i] = CreateSolidBrush(colours[i]);
  }
  HGDIOBJ oldFont = SelectObject(dc, font);
  HGDIOBJ oldPen = SelectObject(dc, outline);
  HGDIOBJ oldBrush = SelectObject(dc, brushes[0]);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(216, 216, 220));
  for (auto _ : state) {
    for (int i = 0; i < kBars; ++i) {
      const Bar& bar = Scene()[i];
      SelectObject(dc, pens[i % 3]);
      Polyline(dc, bar.points, 3);
      SelectObject(dc, outline);
      SelectObject(dc, brushes[i % 3]);
      for (const POINT& p : bar.lights) {
        Ellipse(dc, p.x - kRadius, p.y - kRadius, p.x + kRadius, p.y + kRadius);
      }
      TextOutA(dc, bar.points[2].x + 4, bar.points[2].y - 6, bar.label.data(),
               int(bar.label.size()));
    }
    benchmark::DoNotOptimize(GetPixel(dc, 100, 100));
  }
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldBitmap);
  for (int i = 0; i < 3; ++i) {
    DeleteObject(pens[i]);
    DeleteObject(brushes[i]);
  }
  DeleteObject(outline);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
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

void SetRgb(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

enum Lights { kMasks = 0, kPaths = 1, kArcs = 2 };

// What the layer asks of Cairo, written by hand: unsmoothed geometry, round
// ends and joins, circles filled and outlined, grey-smoothed text. The
// lights: kMasks, the floor, paints one mask of the fill and one of the
// outline made before the loop at every light, as the layer does; kPaths
// builds every light as the path the layer would (and the layer once did);
// kArcs with Cairo's arcs.
void BareCairo(benchmark::State& state) {
  const auto lights = static_cast<Lights>(state.range(0));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11.17);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  // The light's coverage, filled and outlined, made once and painted at
  // every light.
  const auto fill = EllipseMask(2 * kRadius, 2 * kRadius, kRadius - 0.5, kRadius - 0.5, false, 1, CAIRO_LINE_CAP_BUTT);
  const auto outline = EllipseMask(2 * kRadius, 2 * kRadius, kRadius - 0.5, kRadius - 0.5, true, 1, CAIRO_LINE_CAP_BUTT);
  for (auto _ : state) {
    for (int i = 0; i < kBars; ++i) {
      const Bar& bar = Scene()[i];
      cairo_set_line_width(cr, 3);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      SetRgb(cr, bar.colour);
      cairo_move_to(cr, bar.points[0].x + 0.5, bar.points[0].y + 0.5);
      for (int k = 1; k < 3; ++k) cairo_line_to(cr, bar.points[k].x + 0.5, bar.points[k].y + 0.5);
      cairo_stroke(cr);
      cairo_set_line_width(cr, 1);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      for (const POINT& p : bar.lights) {
        if (lights == kMasks) {
          SetRgb(cr, bar.colour);
          PaintMask(cr, fill.get(), p.x - kRadius, p.y - kRadius);
          SetRgb(cr, RGB(28, 30, 34));
          PaintMask(cr, outline.get(), p.x - kRadius, p.y - kRadius);
          continue;
        }
        if (lights == kPaths) {
          AddEllipse(cr, p.x, p.y, kRadius - 0.5, kRadius - 0.5);
        } else {
          cairo_new_path(cr);
          cairo_arc(cr, p.x, p.y, kRadius - 0.5, 0, 2 * M_PI);
        }
        SetRgb(cr, bar.colour);
        cairo_fill_preserve(cr);
        SetRgb(cr, RGB(28, 30, 34));
        cairo_stroke(cr);
      }
      SetRgb(cr, RGB(216, 216, 220));
      cairo_move_to(cr, bar.points[2].x + 4, bar.points[2].y - 6 + 10);
      cairo_show_text(cr, bar.label.c_str());
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[100]);
  }
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BareCairo)
    ->ArgName("lights")
    ->Arg(kMasks)
    ->Arg(kPaths)
    ->Arg(kArcs)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9);

}  // namespace
