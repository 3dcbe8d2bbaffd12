// The network edges of the follow-the-greens overlay: each drawn with the
// pen its marks choose, the lit and held runs of a route window turning the
// line where a red bar or the greens' end falls, the scenery crosses, and
// the edges registered for the route editor.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "ftg/builder/route_builder_state.h"
#include "ftg/views/overlay_keep.h"
#include "ftg/views/overlay_pass.h"
#include "ftg/views/route_overlay.h"
#include "scope/screen_copies.h"

namespace {

bool ListedIn(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Crosses every 46 px along the edge's pixel line, with the pen selected.
void DrawCrossMarks(OverlayPass& pass, const std::vector<POINT>& pixels) {
  for (const PolylinePlace& place : PlacesAlongPolyline(pixels, 46.0, 46.0, 400)) {
    const LONG x = RoundPixel(place.x), y = RoundPixel(place.y);
    MoveToEx(pass.dc, x - 4, y - 4, nullptr);
    LineTo(pass.dc, x + 5, y + 5);
    MoveToEx(pass.dc, x - 4, y + 4, nullptr);
    LineTo(pass.dc, x + 5, y - 5);
  }
}

// Keeps a pen selected from edge to edge while it stays the same, and
// selects the context's own again at the end; the pens of the few looks a
// pass draws are taken from the screen's cache once each.
class PenHolder {
 public:
  PenHolder(ScopeScreen& screen, HDC dc) : screen_(screen), dc_(dc) {}
  ~PenHolder() {
    if (original_) SelectObject(dc_, original_);
  }
  PenHolder(const PenHolder&) = delete;
  PenHolder& operator=(const PenHolder&) = delete;
  void Use(const EdgePen& look) { Use(PenOf(look)); }
  void Use(HPEN pen) {
    if (pen == current_) return;
    HGDIOBJ previous = SelectObject(dc_, pen);
    if (!original_) original_ = previous;
    current_ = pen;
  }

 private:
  HPEN PenOf(const EdgePen& look) {
    for (const auto& [known, pen] : looks_) {
      if (known.dashed == look.dashed && known.colour == look.colour && known.width == look.width) return pen;
    }
    const HPEN pen = look.dashed ? GetDashedPen(screen_, look.colour, look.width)
                                 : GetSolidPen(screen_, look.colour, look.width);
    looks_.emplace_back(look, pen);
    return pen;
  }

  ScopeScreen& screen_;
  HDC dc_;
  HGDIOBJ original_ = nullptr;
  HPEN current_ = nullptr;
  std::vector<std::pair<EdgePen, HPEN>> looks_;
};

// The edge's lit and held runs: each point classed by the route windows
// that claim the edge, metres along its own polyline, with points added where
// a window's limit falls between two of the edge's own, so a red bar or the
// greens' end in the middle of a long straight edge turns the line there.
void DrawGreenRuns(OverlayPass& pass, KeptAirport& kept, std::size_t position, const EdgePen& pen,
                   const std::vector<EdgeWindow>& windows, PenHolder& pens) {
  const std::vector<POINT>& pixels = kept.pixels;
  ClassEdgePoints(kept.along.data() + kept.first[position], pixels.size(), windows, kept.runPlan);

  std::vector<POINT>& points = kept.runPoints;
  std::vector<GreenClass>& classes = kept.classes;
  points.clear();
  classes.clear();
  for (const EdgeRunPoint& at : kept.runPlan) {
    const POINT& from = pixels[at.own];
    if (at.t == 0.0) {
      points.push_back(from);
    } else {
      const POINT& to = pixels[at.own + 1];
      points.push_back(POINT{RoundPixel(from.x + at.t * (to.x - from.x)), RoundPixel(from.y + at.t * (to.y - from.y))});
    }
    classes.push_back(at.kind);
  }
  SplitGreenRuns(classes, kept.runs);
  for (const GreenRun& run : kept.runs) {
    pens.Use(run.kind == GreenClass::kLit ? pen : EdgePen{false, HeldColour(pen.colour), std::max(1, pen.width - 1)});
    Polyline(pass.dc, points.data() + run.first, static_cast<int>(run.last - run.first + 1));
  }
}

bool BoxMeetsArea(const RECT& box, const RECT& area) {
  return box.right >= area.left && box.left <= area.right && box.bottom >= area.top && box.top <= area.bottom;
}

}  // namespace

void DrawAirportEdges(OverlayPass& pass, const OverlayAirport& airport, KeptAirport& kept) {
  const bool previewDraft =
      airport.editHere && (!airport.state || !ListedIn(airport.state->active, ftgPreviewCallsign));
  const bool registerEdges = pass.full && pass.close && airport.editHere;
  std::vector<POINT>& pixels = kept.pixels;
  PenHolder pens(pass.screen, pass.dc);
  kept.placePixels.resize(kept.places.size());
  for (std::size_t i = 0; i < kept.places.size(); ++i) kept.placePixels[i] = PixelOf(pass.screen, kept.places[i]);
  for (std::size_t position = 0; position < airport.network.edges.size(); ++position) {
    const TaxiEdge& edge = airport.network.edges[position];
    const std::size_t count = kept.first[position + 1] - kept.first[position];
    if (count < 2) continue;
    const std::uint32_t* places = kept.placeOf.data() + kept.first[position];
    pixels.resize(count);
    constexpr LONG kFar = std::numeric_limits<LONG>::max();
    RECT box{kFar, kFar, -kFar, -kFar};
    for (std::size_t k = 0; k < count; ++k) {
      pixels[k] = kept.placePixels[places[k]];
      box = RECT{std::min(box.left, pixels[k].x), std::min(box.top, pixels[k].y), std::max(box.right, pixels[k].x),
                 std::max(box.bottom, pixels[k].y)};
    }
    if (!BoxMeetsArea(box, pass.area)) continue;

    const std::size_t slot = kept.slotOf[position];
    const std::uint8_t flags = kept.flags[slot];
    EdgeMarks marks;
    marks.lit = flags & kLitEdge;
    marks.inPreview = airport.editHere && ftgPreviewEdges.ids.count(edge.id);
    marks.previewDraft = previewDraft;
    marks.inShown = flags & kShownEdge;
    marks.inMine = flags & kMineEdge;
    marks.inDraft = flags & kDraftEdge;
    marks.inStopped = flags & kStoppedEdge;
    marks.marked = flags & kMarkedEdge;
    const EdgePen pen = ChooseEdgePen(marks, pass.width, pass.draftColour, pass.routeColour);

    if ((marks.lit || marks.inShown) && !kept.windows[slot].empty()) {
      DrawGreenRuns(pass, kept, position, pen, kept.windows[slot], pens);
    } else {
      pens.Use(pen);
      Polyline(pass.dc, pixels.data(), static_cast<int>(pixels.size()));
    }
    if (pen.crosses) {
      pens.Use(EdgePen{false, kSceneryMarkColour, std::max(2, pass.width + 1)});
      DrawCrossMarks(pass, pixels);
    }
    if (registerEdges) RegisterEdgeObject(pass, airport, edge.id, box);
  }
}

