// DrawFtgRoutePreview: the follow-the-greens overlay of every airport whose
// taxi network the screen holds: the shown routes, the lit greens (dimmed
// where a red bar holds them, left out where the aircraft has passed), the
// drafts and stopped routes the controller shows, the edges listed for the
// pilot's scenery, the greens-end ticks, and the route editor's marks. A full
// pass first does the route builder's housekeeping that must happen on the
// host thread before anything is drawn.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/settings.h"
#include "ftg/ftg_tags.h"
#include "ftg/ftg_view.h"
#include "ftg/overlay_pass.h"
#include "ftg/rolling_window.h"
#include "ftg/route_geometry.h"
#include "ftg/route_overlay.h"
#include "ftg/route_preview.h"
#include "ftg/route_to_point.h"
#include "ftg/screen_ftg_copies.h"
#include "ftg/upkeep.h"
#include "scope/ftg_overlay.h"
#include "scope/screen_copies.h"
#include "state/geometry.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

constexpr double kNoOverlayAboveNm = 15.0;
constexpr double kCloseScreenNm = 8.0;
constexpr COLORREF kTickColour = RGB(230, 168, 60);
constexpr COLORREF kDimTickColour = RGB(142, 104, 40);

// --------------------------------------------------------------- housekeeping

// A network republished under an open preview makes its edge ids worthless:
// the preview goes, and the controller is told once.
void DiscardRepublishedPreview() {
  if (!ftgPreviewInvalidated.exchange(false)) return;
  if (!ftgPreviewShown && !ftgRouteBuildMode && ftgPreviewEdges.ids.empty()) return;
  ftgPreviewShown = false;
  ftgRouteBuildMode = false;
  ClearJoinCandidates();
  ftgStepMode = false;
  ftgStepNodes.clear();
  ClearPreviewRoute();
  ftgPreviewPubRev.clear();
  ftgEndMarkRestore = false;
  std::lock_guard<std::mutex> lock(stateMutex);
  ftgGreensEnd.along = -1.0;
  ftgNotice = "FTG: the taxi network was republished - your route preview was discarded, please re-route";
}

// The EDIT of a sent route puts its greens-end mark back where the service
// holds it, once the screen has the network to place it on.
void RestoreGreensEndMark(ScopeScreen& screen) {
  if (!ftgEndMarkRestore) return;
  if (!ftgPreviewShown && !ftgRouteBuildMode) {
    ftgEndMarkRestore = false;
    return;
  }
  const TaxiNetwork* network = ScreenNetwork(screen, ftgPreviewIcao);
  if (!network || !network->available) return;
  ftgEndMarkRestore = false;
  std::vector<std::int32_t> route;
  double end = -1.0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const auto state = ftgStateByAirport.find(ftgPreviewIcao);
    if (state == ftgStateByAirport.end()) return;
    if (const auto r = state->second.routes.find(ftgPreviewCallsign); r != state->second.routes.end()) route = r->second;
    if (const auto e = state->second.ends.find(ftgPreviewCallsign); e != state->second.ends.end()) end = e->second;
  }
  if (!(end > 0.0) || route.empty()) return;
  const std::vector<LatLon> chain = ChainRouteEdges(*network, route);
  LatLon point;
  double bearing = 0.0;
  if (!PointAlongPath(chain, end, point, &bearing)) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  ftgGreensEnd = FtgGreensEnd{end, point, bearing};
}

// ------------------------------------------------------------------ snapshot

// The service's FTG state of the airports the screen has networks for, with
// what else the pass reads of the shared state.
struct OverlaySnapshot {
  std::unordered_map<std::string, FtgServerState> states;
  std::string me;
  FtgGreensEnd greensEnd;
};

OverlaySnapshot TakeOverlaySnapshot(ScopeScreen& screen) {
  OverlaySnapshot snapshot;
  std::lock_guard<std::mutex> lock(stateMutex);
  RefreshScreenFtgCopies(screen);
  for (const auto& [icao, network] : screen.taxiNetworkCopy) {
    if (const auto state = ftgStateByAirport.find(icao); state != ftgStateByAirport.end())
      snapshot.states.emplace(icao, state->second);
  }
  snapshot.me = myCallsign;
  snapshot.greensEnd = ftgGreensEnd;
  return snapshot;
}

// The radar area's width along its middle row, in nautical miles.
double ScreenWidthNm(ScopeScreen& screen, const RECT& area) {
  const LONG middle = (area.top + area.bottom) / 2;
  const RevaDiridPlugIn::CPosition left = screen.ConvertCoordFromPixelToPosition(POINT{area.left, middle});
  const RevaDiridPlugIn::CPosition right = screen.ConvertCoordFromPixelToPosition(POINT{area.right, middle});
  return left.DistanceTo(right);
}

// ---------------------------------------------------------------- per flight

bool ListedIn(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// The flight's callsign when `key` is a flight key of `icao` ("ICAO|...").
bool IsKeyOfAirport(const std::string& key, const std::string& icao, std::string& callsign) {
  if (key.size() <= icao.size() || key.compare(0, icao.size(), icao) != 0 || key[icao.size()] != '|') return false;
  callsign = key.substr(icao.size() + 1);
  return true;
}

// A flight whose route this airport draws: its callsign and edges.
struct ShownFlight {
  std::string callsign;
  const std::vector<std::int32_t>* edges;
};

// The routes, drafts and stopped routes the controller shows at one airport
// (aircraft gone from the radar excepted), and their edges as sets.
struct ShownAtAirport {
  std::vector<ShownFlight> routes;
  std::vector<ShownFlight> drafts;
  std::vector<ShownFlight> stopped;
  std::unordered_set<std::int32_t> routeEdges;
  std::unordered_set<std::int32_t> mineEdges;
  std::unordered_set<std::int32_t> draftEdges;
  std::unordered_set<std::int32_t> stoppedEdges;
  bool Any() const { return !routeEdges.empty() || !draftEdges.empty() || !stoppedEdges.empty(); }
};

bool IsShownHere(const std::string& icao, const std::string& callsign) {
  return ftgShownRoutes.count(callsign) && !IsFtgAircraftGone(icao, callsign);
}

ShownAtAirport CollectShown(const OverlayPass& pass, const OverlayAirport& airport) {
  ShownAtAirport shown;
  if (airport.state) {
    for (const auto& [callsign, edges] : airport.state->routes) {
      if (!IsShownHere(airport.icao, callsign)) continue;
      shown.routes.push_back({callsign, &edges});
      shown.routeEdges.insert(edges.begin(), edges.end());
      if (IsMineOrUnowned(airport.state, callsign, pass.me)) shown.mineEdges.insert(edges.begin(), edges.end());
    }
  }
  std::string callsign;
  for (const auto& [key, draft] : ftgDrafts) {
    if (!IsKeyOfAirport(key, airport.icao, callsign) || !IsShownHere(airport.icao, callsign)) continue;
    if (airport.editHere && callsign == ftgPreviewCallsign) continue;
    shown.drafts.push_back({callsign, &draft.edges});
    shown.draftEdges.insert(draft.edges.begin(), draft.edges.end());
  }
  for (const auto& [key, stop] : ftgStopSavedByKey) {
    if (!IsKeyOfAirport(key, airport.icao, callsign) || !IsShownHere(airport.icao, callsign)) continue;
    shown.stopped.push_back({callsign, &stop.edges});
    shown.stoppedEdges.insert(stop.edges.begin(), stop.edges.end());
  }
  return shown;
}

// A greens-end tick to draw.
struct EndTick {
  LatLon at;
  double bearing = 0.0;
  bool dim = false;
};

// The greens-end tick: a short line across the route, 9 m to either side.
void DrawCrossTick(OverlayPass& pass, const EndTick& tick) {
  const double north = -std::sin(tick.bearing) * 9.0;
  const double east = std::cos(tick.bearing) * 9.0;
  const double dLat = north / kMetresPerDegree;
  const double dLon = east / (kMetresPerDegree * std::cos(tick.at.lat * kPiP2 / 180.0));
  const POINT a = PixelOf(pass.screen, LatLon{tick.at.lat + dLat, tick.at.lon + dLon});
  const POINT b = PixelOf(pass.screen, LatLon{tick.at.lat - dLat, tick.at.lon - dLon});
  if (IsOffScreen(a, pass.area) && IsOffScreen(b, pass.area)) return;
  ScopedSelect pen(pass.dc, tick.dim ? GetSolidPen(pass.screen, kDimTickColour, 2)
                                     : GetSolidPen(pass.screen, kTickColour, 3));
  MoveToEx(pass.dc, a.x, a.y, nullptr);
  LineTo(pass.dc, b.x, b.y);
}

// The session routes of one airport worked out for the pass: the window
// records per edge and their greens-end ticks; the "ftg draw" line of each
// goes to the log when it changed.
struct SessionRoutes {
  std::unordered_map<std::int32_t, std::vector<EdgeWindow>> windows;
  std::vector<EndTick> ticks;
};

SessionRoutes WorkOutSessionRoutes(OverlayPass& pass, const OverlayAirport& airport, const EdgeIndex& edges) {
  SessionRoutes out;
  if (!airport.state) return out;
  const FtgServerState& state = *airport.state;
  std::vector<StopBar> redBars;
  for (const StopBar& bar : pass.screen.barCopy) {
    if (bar.on && bar.airport == airport.icao) redBars.push_back(BarForNetworkGeometry(bar, airport.network));
  }
  for (const auto& [callsign, route] : state.routes) {
    if (route.empty()) continue;
    const auto end = state.ends.find(callsign);
    const double endS = end != state.ends.end() && end->second > 0.0 ? end->second : kNoMetres;
    const ChainedRoute chain = ChainSessionRoute(edges, route);

    RouteProgress progress;
    LatLon aircraft;
    double heading = 0.0;
    if (chain.points.size() >= 2 && GetTargetPose(callsign, aircraft, heading))
      progress = LocateOnRoute(chain.points, aircraft);
    const double dead = DeadAlong(progress, pass.behind);

    FtgDrawFacts facts{chain.pieces.size(), route.size(), chain.length, progress.along, progress.offset, dead, endS};
    facts.redBars = redBars.size();
    std::string barId;
    if (progress.along >= 0.0)
      facts.barS = FirstBarCrossing(chain.points, redBars, progress.along - 2.0, barId, facts.barLabel);
    if (!IsNoMetres(facts.barS) && !barId.empty()) {
      const auto bar = std::find_if(redBars.begin(), redBars.end(), [&](const StopBar& b) { return b.id == barId; });
      LatLon at;
      if (bar != redBars.end() && !bar->nodes.empty() && PointAlongPath(chain.points, facts.barS, at)) {
        const LatLon middle{(bar->nodes.front().lat + bar->nodes.back().lat) / 2.0,
                            (bar->nodes.front().lon + bar->nodes.back().lon) / 2.0};
        facts.hasGap = true;
        facts.gap = static_cast<long>(DistanceMetres(at, middle) + 0.5);
      }
    }
    const std::string line = FormatFtgDrawLine(facts);
    std::string& last = pass.screen.lastFtgDrawLine[MakeCompositeKey(airport.icao, callsign)];
    if (line != last) {
      last = line;
      WriteLogLine("ftg draw " + callsign + " @ " + airport.icao + ": " + line);
    }

    const bool previewFlight = airport.editHere && callsign == ftgPreviewCallsign;
    if (!IsNoMetres(endS) && ftgShownRoutes.count(callsign) && !previewFlight) {
      LatLon at;
      double bearing = 0.0;
      if (PointAlongPath(chain.points, std::min(endS, chain.length), at, &bearing))
        out.ticks.push_back({at, bearing, !IsMineOrUnowned(airport.state, callsign, pass.me)});
    }
    for (const RoutePiece& piece : chain.pieces)
      out.windows[piece.edge].push_back({piece.start, piece.length, dead, facts.barS, endS, piece.reversed});
  }
  return out;
}

// The edges of the shown routes, the edited preview, the shown drafts and
// stopped routes that the network lists for their pilot's scenery.
std::unordered_set<std::int32_t> SceneryMarkedEdges(const OverlayAirport& airport, const ShownAtAirport& shown) {
  std::unordered_set<std::int32_t> marked;
  if (!airport.state || airport.network.na.empty()) return marked;
  const auto mark = [&](const std::string& callsign, const auto& edges) {
    const std::unordered_set<std::int32_t>* scenery = SceneryEdgeSet(*airport.state, airport.network, callsign);
    if (!scenery) return;
    for (const std::int32_t id : edges) {
      if (scenery->count(id)) marked.insert(id);
    }
  };
  for (const ShownFlight& flight : shown.routes) mark(flight.callsign, *flight.edges);
  if (airport.editHere && !ftgPreviewCallsign.empty()) mark(ftgPreviewCallsign, ftgPreviewEdges.ids);
  for (const ShownFlight& flight : shown.drafts) mark(flight.callsign, *flight.edges);
  for (const ShownFlight& flight : shown.stopped) mark(flight.callsign, *flight.edges);
  return marked;
}

// Crosses every 46 px along the edge's pixel line.
void DrawCrossMarks(OverlayPass& pass, const std::vector<POINT>& pixels) {
  ScopedSelect pen(pass.dc, GetSolidPen(pass.screen, kSceneryMarkColour, std::max(2, pass.width + 1)));
  for (const PolylinePlace& place : PlacesAlongPolyline(pixels, 46.0, 46.0, 400)) {
    const LONG x = RoundPixel(place.x), y = RoundPixel(place.y);
    MoveToEx(pass.dc, x - 4, y - 4, nullptr);
    LineTo(pass.dc, x + 5, y + 5);
    MoveToEx(pass.dc, x - 4, y + 4, nullptr);
    LineTo(pass.dc, x + 5, y - 5);
  }
}

// The edge's lit and held runs: each point classed by the route windows
// that claim the edge, metres along its own polyline, with points added where
// a window's limit falls between two of the edge's own, so a red bar or the
// greens' end in the middle of a long straight edge turns the line there.
void DrawGreenRuns(OverlayPass& pass, const TaxiEdge& edge, const std::vector<POINT>& pixels, const EdgePen& pen,
                   const std::vector<EdgeWindow>& windows) {
  std::vector<double> along(edge.points.size(), 0.0);
  for (std::size_t k = 1; k < edge.points.size(); ++k)
    along[k] = along[k - 1] + DistanceMetres(edge.points[k - 1], edge.points[k]);
  const double length = along.back();
  const std::vector<double> cuts = EdgeCuts(length, windows);

  std::vector<POINT> points;
  std::vector<GreenClass> classes;
  points.reserve(pixels.size() + cuts.size());
  classes.reserve(pixels.size() + cuts.size());
  std::size_t cut = 0;
  for (std::size_t k = 0; k < pixels.size(); ++k) {
    for (; k > 0 && cut < cuts.size() && cuts[cut] < along[k]; ++cut) {
      if (cuts[cut] <= along[k - 1]) continue;
      const double t = (cuts[cut] - along[k - 1]) / (along[k] - along[k - 1]);
      points.push_back(POINT{RoundPixel(pixels[k - 1].x + t * (pixels[k].x - pixels[k - 1].x)),
                             RoundPixel(pixels[k - 1].y + t * (pixels[k].y - pixels[k - 1].y))});
      classes.push_back(ClassifyEdgePoint(cuts[cut], length, windows));
    }
    points.push_back(pixels[k]);
    classes.push_back(ClassifyEdgePoint(along[k], length, windows));
  }
  for (const GreenRun& run : SplitGreenRuns(classes)) {
    const HPEN runPen =
        run.kind == GreenClass::kLit
            ? (pen.dashed ? GetDashedPen(pass.screen, pen.colour, pen.width) : GetSolidPen(pass.screen, pen.colour, pen.width))
            : GetSolidPen(pass.screen, HeldColour(pen.colour), std::max(1, pen.width - 1));
    ScopedSelect selected(pass.dc, runPen);
    Polyline(pass.dc, points.data() + run.first, static_cast<int>(run.last - run.first + 1));
  }
}

bool BoxMeetsArea(const RECT& box, const RECT& area) {
  return box.right >= area.left && box.left <= area.right && box.bottom >= area.top && box.top <= area.bottom;
}

void DrawAirportEdges(OverlayPass& pass, const OverlayAirport& airport, const ShownAtAirport& shown,
                      const SessionRoutes& sessions, const std::unordered_set<std::int32_t>& marked) {
  const bool previewDraft =
      airport.editHere && (!airport.state || !ListedIn(airport.state->active, ftgPreviewCallsign));
  const bool registerEdges = pass.full && pass.close && airport.editHere;
  std::vector<POINT> pixels;
  for (const TaxiEdge& edge : airport.network.edges) {
    if (edge.points.size() < 2) continue;
    pixels.resize(edge.points.size());
    constexpr LONG kFar = std::numeric_limits<LONG>::max();
    RECT box{kFar, kFar, -kFar, -kFar};
    for (std::size_t k = 0; k < edge.points.size(); ++k) {
      pixels[k] = PixelOf(pass.screen, edge.points[k]);
      box = RECT{std::min(box.left, pixels[k].x), std::min(box.top, pixels[k].y), std::max(box.right, pixels[k].x),
                 std::max(box.bottom, pixels[k].y)};
    }
    if (!BoxMeetsArea(box, pass.area)) continue;

    EdgeMarks marks;
    marks.lit = airport.state && airport.state->greens.count(edge.id);
    marks.inPreview = airport.editHere && ftgPreviewEdges.ids.count(edge.id);
    marks.previewDraft = previewDraft;
    marks.inShown = shown.routeEdges.count(edge.id);
    marks.inMine = shown.mineEdges.count(edge.id);
    marks.inDraft = shown.draftEdges.count(edge.id);
    marks.inStopped = shown.stoppedEdges.count(edge.id);
    marks.marked = marked.count(edge.id);
    const EdgePen pen = ChooseEdgePen(marks, pass.width, pass.draftColour, pass.routeColour);

    const auto windows = sessions.windows.find(edge.id);
    if ((marks.lit || marks.inShown) && windows != sessions.windows.end()) {
      DrawGreenRuns(pass, edge, pixels, pen, windows->second);
    } else {
      ScopedSelect selected(pass.dc, pen.dashed ? GetDashedPen(pass.screen, pen.colour, pen.width)
                                                : GetSolidPen(pass.screen, pen.colour, pen.width));
      Polyline(pass.dc, pixels.data(), static_cast<int>(pixels.size()));
    }
    if (pen.crosses) DrawCrossMarks(pass, pixels);
    if (registerEdges) RegisterEdgeObject(pass, airport, edge.id, box);
  }
}

void DrawAirportOverlay(OverlayPass& pass, const OverlayAirport& airport) {
  const ShownAtAirport shown = CollectShown(pass, airport);
  if (!airport.routeHere && !airport.editHere && !airport.stdHere && !shown.Any()) return;

  const EdgeIndex edges = IndexNetworkEdges(airport.network);
  const SessionRoutes sessions = WorkOutSessionRoutes(pass, airport, edges);
  DrawAirportEdges(pass, airport, shown, sessions, SceneryMarkedEdges(airport, shown));

  for (const EndTick& tick : sessions.ticks) DrawCrossTick(pass, tick);
  std::string callsign;
  for (const auto& [key, draft] : ftgDrafts) {
    if (draft.endM < 0.0 || !IsKeyOfAirport(key, airport.icao, callsign) || !ftgShownRoutes.count(callsign)) continue;
    if (airport.editHere && callsign == ftgPreviewCallsign) continue;
    DrawCrossTick(pass, {LatLon{draft.endMarkLat, draft.endMarkLon}, draft.endMarkBearing, false});
  }
  if (airport.editHere && pass.greensEnd.along >= 0.0)
    DrawCrossTick(pass, {pass.greensEnd.point, pass.greensEnd.bearing, false});

  DrawRouteEditorMarks(pass, airport);
}

}  // namespace

void DrawFtgRoutePreview(ScopeScreen& screen, HDC dc) {
  const bool full = !screen.overlayOnly;
  if (full) {
    RunDeferredStepRebuild(screen);
    DiscardRepublishedPreview();
    RestoreGreensEndMark(screen);
  }
  const OverlaySnapshot snapshot = TakeOverlaySnapshot(screen);
  if (screen.taxiNetworkCopy.empty()) return;
  const RECT area = screen.GetRadarArea();
  const double widthNm = ScreenWidthNm(screen, area);
  if (widthNm > kNoOverlayAboveNm) return;

  OverlayPass pass{screen, dc, area};
  pass.full = full;
  pass.close = widthNm <= kCloseScreenNm;
  pass.width = ftgRouteWidth.load();
  pass.draftColour = ftgColDraft.load();
  pass.routeColour = ftgColRoute.load();
  pass.behind = static_cast<double>(ftgBehind);
  pass.me = snapshot.me;
  pass.greensEnd = snapshot.greensEnd;
  for (const auto& [icao, network] : screen.taxiNetworkCopy) {
    const auto state = snapshot.states.find(icao);
    OverlayAirport airport{icao, network, state == snapshot.states.end() ? nullptr : &state->second};
    airport.routeHere = ftgRouteBuildMode && icao == ftgPreviewIcao;
    airport.editHere = ftgPreviewShown && icao == ftgPreviewIcao;
    airport.stdHere = ftgStdListOpen && !stdRouteList.empty() && icao == ftgPanelIcao;
    DrawAirportOverlay(pass, airport);
  }
}
