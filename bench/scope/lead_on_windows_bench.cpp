// A fast repaint of the lead-on windows: five pick windows and five mini
// windows open (four drawn, the most a screen shows) over five lit bars with
// three lines each and traffic on them, drawn by the scope through the
// drawing layer, and the very calls the scope made (recorded once) drawn with
// bare Cairo on the same kind of surface. The scope should cost at most 1.2
// times Cairo alone.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/recording.h"
#include "scope/lead_on_fixture.h"
#include "scope/mini_windows.h"
#include "scope/pick_windows.h"

namespace {

using gdirecord::Call;
using gdirecord::Shape;

// The size is shared by the radar area, the scope's bitmap and the bare Cairo surface, so both
// benchmarks draw on equally large targets.
constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr int kBars = 5;

// The screen on the fake host with the windows open; the fixture's own setup
// (claims, eligibility, a cleared state) and teardown.
class WindowScene : public LeadOnWindowTest {
 public:
  WindowScene() {
    host_.radarArea = RECT{0, 0, kWidth, kHeight};
    leadShow.store(2);
    std::vector<StopBar> bars;
    std::vector<LeadOnLine> lines;
    for (int i = 0; i < kBars; ++i) {
      // Bars stand 230 pixels apart at alternating heights: the first starts at (80, 420), the
      // second at (310, 480), and the fifth ends at x 1040, inside the width.
      const LONG x = 80 + i * 230, y = 420 + (i % 2) * 60;
      const std::string id = "B" + std::to_string(i + 1);
      StopBar bar = PixelBar(id, {{x, y}, {x + 40, y}});
      bar.on = false;
      bars.push_back(bar);
      lines.push_back(PixelLine(id, id + "-1", {{x + 10, y}, {x + 10, y - 30}, {x + 10, y - 60}, {x + 10, y - 90}}));
      lines.push_back(PixelLine(id, id + "-2", {{x + 20, y}, {x + 40, y - 30}, {x + 60, y - 60}}));
      lines.push_back(PixelLine(id, id + "-3", {{x + 30, y}, {x, y - 30}, {x - 20, y - 60}}, ""));
      FakeTarget target;
      target.callsign = "DLH" + std::to_string(i + 1);
      // The target sits on the bar's first line, between its points 30 and 60 pixels above the
      // bar.
      const LatLon at = host_.At(x + 10, y - 40);
      target.lat = at.lat;
      target.lon = at.lon;
      host_.targets.push_back(target);
    }
    SetMap(bars, lines);
    Locked([&] {
      // The last character is the line's number, not the bar's: B2-1 is switched on, B1-2 is not.
      for (LeadOnLine& line : leadOnLines.Edit()) line.evalOn = line.id.back() == '1';
      for (int i = 0; i < kBars; ++i) {
        const std::string key = Key({"EDDF", "B" + std::to_string(i + 1)});
        leadOnMiniWindows[key] = LeadOnMiniWindow{std::numeric_limits<std::int64_t>::max(), false, false};
        // The callsign is that of the target placed at the same bar, so B3 gets DLH3.
        leadOnSubjects[key] = "DLH" + std::to_string(i + 1);
      }
      ++changeCounter;
      return 0;
    });
    // The pick windows start at x 60, 300, 540, 780 and 1020, with y 600 below the lowest bar at
    // 480.
    for (int i = 0; i < kBars; ++i) PlacePickWindow("EDDF", "B" + std::to_string(i + 1), 60 + i * 240, 600, 0);
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
    oldBitmap = SelectObject(dc, bitmap);
    // One full refresh places the windows and registers them, as on screen.
    Paint(false);
  }
  // A bitmap can't be deleted while it is selected into a device context, so the one selected at
  // first goes back before the deletes.
  ~WindowScene() override {
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The test framework leaves this function pure virtual; the empty body lets a benchmark create
  // the scene as an ordinary object.
  void TestBody() override {}

  // The windows as the fast repaint draws them.
  void Paint(bool overlayOnly = true) {
    // The flag is set for these two calls only and goes back to false, whichever kind of paint was
    // asked for.
    screen_->overlayOnly = overlayOnly;
    DrawMiniWindows(*screen_, dc);
    DrawPickWindows(*screen_, dc);
    screen_->overlayOnly = false;
  }
  // Recording starts after the constructor's full refresh, so the list holds the calls of one fast
  // repaint and nothing of the setup.
  std::vector<Call> Record() {
    gdirecord::Start(dc);
    Paint();
    return gdirecord::Stop(dc);
  }

  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ oldBitmap = nullptr;
};

void ThroughTheScope(benchmark::State& state) {
  WindowScene scene;
  for (auto _ : state) {
    scene.Paint();
    benchmark::DoNotOptimize(GetPixel(scene.dc, 100, 100));
  }
}
BENCHMARK(ThroughTheScope)->Unit(benchmark::kMicrosecond)->Repetitions(9);

// Channels run from 0 to 255 in a COLORREF and from 0 to 1 in Cairo: 51 becomes 0.2.
void SetRgb(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// GDI coordinates name pixels, Cairo's name the corners between them. The half pixel moves a point
// to the middle of its pixel: (80, 420) becomes (80.5, 420.5). The path stays open; the polygon
// case closes it itself.
void AddPoints(cairo_t* cr, const std::vector<POINT>& points) {
  cairo_new_path(cr);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i == 0) {
      cairo_move_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    } else {
      cairo_line_to(cr, points[i].x + 0.5, points[i].y + 0.5);
    }
  }
}

void StrokeWith(cairo_t* cr, const gdirecord::Pen& pen) {
  if (!pen.draws) {
    // The path must be dropped even when nothing is stroked: cairo_fill_preserve leaves it in
    // place, and the kFillRect case adds its rectangle without starting a new path, so it would
    // fill the old shape again.
    cairo_new_path(cr);
    return;
  }
  cairo_set_line_width(cr, pen.width);
  cairo_set_line_cap(cr, (pen.style & PS_ENDCAP_FLAT) ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
  SetRgb(cr, pen.colour);
  cairo_stroke(cr);
}

void FillAndStroke(cairo_t* cr, const Call& call) {
  // The fill comes first so that the outline lies on top, and it keeps the path because the stroke
  // still needs it.
  if (call.brush.draws) {
    SetRgb(cr, call.brush.colour);
    cairo_fill_preserve(cr);
  }
  StrokeWith(cr, call.pen);
}

// The recorded calls with the Cairo calls they stand for: unsmoothed
// geometry, round ends and joins, grey-smoothed text in the font's size and
// weight.
void Replay(cairo_t* cr, const std::vector<Call>& calls, cairo_font_face_t* normal, cairo_font_face_t* bold) {
  for (const Call& call : calls) {
    const std::vector<POINT>& p = call.points;
    switch (call.shape) {
      case Shape::kLine:
      case Shape::kPolyline:
        AddPoints(cr, p);
        StrokeWith(cr, call.pen);
        break;
      case Shape::kPolygon:
        AddPoints(cr, p);
        cairo_close_path(cr);
        FillAndStroke(cr, call);
        break;
      case Shape::kRectangle:
        cairo_new_path(cr);
        // GDI leaves out the right and bottom edge. A box from 10 to 20 covers pixels 10 to 19, so
        // its outline runs from 10.5 to 19.5, which is a width of 9.
        cairo_rectangle(cr, p[0].x + 0.5, p[0].y + 0.5, p[1].x - p[0].x - 1, p[1].y - p[0].y - 1);
        FillAndStroke(cr, call);
        break;
      case Shape::kEllipse:
        cairo_new_path(cr);
        // The radius is taken from the width, which suits square boxes: from 10 to 20 the centre
        // is 15 and the radius 4.5, so the outline meets the same pixel centres as a rectangle's.
        cairo_arc(cr, (p[0].x + p[1].x) / 2.0, (p[0].y + p[1].y) / 2.0, (p[1].x - p[0].x) / 2.0 - 0.5, 0,
                  6.283185307179586);
        FillAndStroke(cr, call);
        break;
      case Shape::kFillRect:
        SetRgb(cr, call.brush.colour);
        // No half pixel here: a plain fill covers whole pixels, so its edges belong on the corners
        // between them.
        cairo_rectangle(cr, p[0].x, p[0].y, p[1].x - p[0].x, p[1].y - p[0].y);
        cairo_fill(cr);
        break;
      case Shape::kText:
      case Shape::kDrawText: {
        cairo_set_font_face(cr, call.fontBold ? bold : normal);
        cairo_set_font_size(cr, call.fontHeight * 0.86);
        SetRgb(cr, call.textColour);
        cairo_font_extents_t extents;
        cairo_font_extents(cr, &extents);
        double x = p[0].x;
        // Right-aligned text gives its right end, while Cairo starts at the left: with x 200 and
        // an advance of 30 the text starts at 170.
        if (call.textAlign & TA_RIGHT) {
          cairo_text_extents_t text;
          cairo_text_extents(cr, call.text.c_str(), &text);
          x -= text.x_advance;
        }
        // The recorded y is taken as the top of the text, but Cairo places the baseline, so the
        // font's ascent is added.
        cairo_move_to(cr, x, p[0].y + extents.ascent);
        cairo_show_text(cr, call.text.c_str());
        break;
      }
      default:
        break;
    }
  }
}

void BareCairo(benchmark::State& state) {
  std::vector<Call> calls;
  {
    // The scene lives only in this block; the timed loop works from the copied calls, with no
    // scope or device context left.
    WindowScene scene;
    calls = scene.Record();
  }
  // After this the loop below runs no iterations, but the function goes on to its end, so the
  // Cairo objects are still released.
  if (calls.empty()) state.SkipWithError("the scope drew nothing");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  // These settings stay on the context, so they are made once outside the timing. Smoothing is off
  // for shapes; text follows the font options instead.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
  cairo_set_font_options(cr, options);
  cairo_font_face_t* normal =
      cairo_toy_font_face_create("DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_font_face_t* bold = cairo_toy_font_face_create("DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  for (auto _ : state) {
    Replay(cr, calls, normal, bold);
    // Cairo asks for a flush before the pixels are read directly. The byte read belongs to pixel
    // 100 of the top row, at four bytes a pixel.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface)[100 * 4]);
  }
  state.counters["calls"] = static_cast<double>(calls.size());
  cairo_font_face_destroy(normal);
  cairo_font_face_destroy(bold);
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BareCairo)->Unit(benchmark::kMicrosecond)->Repetitions(9);

}  // namespace
