// DrawFtgRoutePreview: the follow-the-greens overlay of every airport whose
// taxi network the screen holds: the shown routes, the lit greens (dimmed
// where a red bar holds them, left out where the aircraft has passed), the
// drafts and stopped routes the controller shows, the edges listed for the
// pilot's scenery, the greens-end ticks, and the route editor's marks. A full
// pass first does the route builder's housekeeping that must happen on the
// host thread before anything is drawn.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/settings.h"
#include "ftg/builder/open_menu_and_pick_join.h"
#include "ftg/builder/route_to_point.h"
#include "ftg/network/route_geometry.h"
#include "ftg/session/ftg_radar.h"
#include "ftg/session/rolling_window.h"
#include "ftg/session/route_starts.h"
#include "ftg/session/upkeep.h"
#include "ftg/views/ftg_view.h"
#include "ftg/views/overlay_keep.h"
#include "ftg/views/overlay_pass.h"
#include "ftg/views/route_overlay.h"
#include "ftg/views/screen_ftg_copies.h"
#include "scope/ftg_overlay.h"
#include "scope/screen_copies.h"
#include "state/geometry.h"
#include "state/shared_state.h"
#include "util/loaded_plugin.h"
#include "util/log.h"

std::unordered_map<std::string, std::unordered_map<std::string, std::string>> ftgDrawLinesLogged;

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
  AddFtgNotice("FTG: the taxi network was republished - your route preview was discarded, please re-route");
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
  // Where the route this scope sent begins.
  const std::vector<LatLon> chain =
      ChainRouteEdges(*network, route, FtgRouteStartOf(ftgPreviewIcao + "|" + ftgPreviewCallsign, route));
  LatLon point;
  double bearing = 0.0;
  if (!PointAlongPath(chain, end, point, &bearing)) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  ftgGreensEnd = FtgGreensEnd{end, point, bearing};
}

// ------------------------------------------------------------------ snapshot

// The screen's keep, made on first use.
OverlayKeep& KeepOf(ScopeScreen& screen) {
  if (!screen.ftgOverlayKeep) screen.ftgOverlayKeep = std::make_shared<OverlayKeep>();
  return *static_cast<OverlayKeep*>(screen.ftgOverlayKeep.get());
}

// What else the pass reads of the shared state; the FTG states go to the
// screen's copy.
struct OverlaySnapshot {
  std::string me;
  FtgGreensEnd greensEnd;
};

OverlaySnapshot TakeOverlaySnapshot(ScopeScreen& screen) {
  OverlayKeep& keep = KeepOf(screen);
  OverlaySnapshot snapshot;
  std::lock_guard<std::mutex> lock(stateMutex);
  RefreshScreenFtgCopies(screen);
  for (auto it = keep.airports.begin(); it != keep.airports.end();) {
    it = screen.taxiNetworkCopy.count(it->first) ? std::next(it) : keep.airports.erase(it);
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
  bool mine = false;  // nobody else runs its session (routes only)
};

// The routes, drafts and stopped routes the controller shows at one airport
// (aircraft gone from the radar excepted).
struct ShownAtAirport {
  std::vector<ShownFlight> routes;
  std::vector<ShownFlight> drafts;
  std::vector<ShownFlight> stopped;
  bool any = false;  // one of them has an edge
};

bool IsShownHere(const std::string& icao, const std::string& callsign) {
  return ftgShownRoutes.count(callsign) && !IsFtgAircraftGone(icao, callsign);
}

ShownAtAirport CollectShown(const OverlayPass& pass, const OverlayAirport& airport) {
  ShownAtAirport shown;
  const auto add = [&shown](std::vector<ShownFlight>& list, ShownFlight flight) {
    shown.any = shown.any || !flight.edges->empty();
    list.push_back(std::move(flight));
  };
  if (airport.state) {
    // The controller shows a few of thousands of routes: looked up by the
    // callsigns shown.
    const auto& routes = airport.state->routes;
    for (const std::string& callsign : ftgShownRoutes) {
      const auto route = routes.find(callsign);
      if (route == routes.end() || !IsShownHere(airport.icao, callsign)) continue;
      add(shown.routes, {callsign, &route->second, IsMineOrUnowned(airport.state, callsign, pass.me)});
    }
  }
  std::string callsign;
  for (const auto& [key, draft] : ftgDrafts) {
    if (!IsKeyOfAirport(key, airport.icao, callsign) || !IsShownHere(airport.icao, callsign)) continue;
    if (airport.editHere && callsign == ftgPreviewCallsign) continue;
    add(shown.drafts, {callsign, &draft.edges});
  }
  for (const auto& [key, stop] : ftgStopSavedByKey) {
    if (!IsKeyOfAirport(key, airport.icao, callsign) || !IsShownHere(airport.icao, callsign)) continue;
    add(shown.stopped, {callsign, &stop.edges});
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

// Where the aircraft of an airport's session routes are. With few routes
// the host is asked for each; with more the radar is walked once, and the
// routes worked out again are only those whose aircraft is on it now or
// was at the last pass.
class RoutePoses {
 public:
  RoutePoses(std::size_t routes, OverlayPass& pass) : askEach_(routes <= kFtgAskEachUpTo) {
    if (askEach_) return;
    if (!pass.radarPoses) {
      RevaDiridPlugIn::CPlugIn* plugin = LoadedPlugIn();
      pass.radarPoses.emplace();
      if (plugin) *pass.radarPoses = FtgRadarPoses(*plugin);
    }
    radar_ = &*pass.radarPoses;
  }

  bool AskEach() const { return askEach_; }

  bool Find(const std::string& callsign, LatLon& at) const {
    if (askEach_) {
      double heading = 0.0;
      return GetTargetPose(callsign, at, heading);
    }
    const auto found = radar_->find(callsign);
    if (found == radar_->end() || !found->second) return false;
    at = *found->second;
    return true;
  }

  // The routes of `kept` whose aircraft is on the radar (walked only).
  std::vector<std::uint32_t> OnRadar(const KeptAirport& kept) const {
    std::vector<std::uint32_t> routes;
    if (!radar_) return routes;
    for (const auto& [callsign, pose] : *radar_) {
      if (!pose) continue;
      if (const auto at = kept.routeAt.find(callsign); at != kept.routeAt.end()) routes.push_back(at->second);
    }
    return routes;
  }

 private:
  bool askEach_;
  const std::unordered_map<std::string, std::optional<LatLon>>* radar_ = nullptr;  // the pass's
};

double GreensEndAlong(const FtgServerState& state, const std::string& callsign) {
  const auto end = state.ends.find(callsign);
  return end != state.ends.end() && end->second > 0.0 ? end->second : kNoMetres;
}

// Works out where the route's aircraft stands and what stops its greens,
// and logs its "ftg draw" line when that changed.
void WorkOutSessionRoute(const OverlayPass& pass, const OverlayAirport& airport, const KeptAirport& kept,
                         const std::vector<StopBar>& redBars, const RoutePoses& poses, KeptRoute& r) {
  const std::string& callsign = r.callsign;
  const ChainedRoute& chain = r.chain;
  const double endS = GreensEndAlong(*airport.state, callsign);

  LatLon aircraft;
  const bool hasPose = chain.points.size() >= 2 && poses.Find(callsign, aircraft);
  if (chain.pieces.size() == 1) {
    // A route of one edge runs from where it begins, as the rolling window
    // follows it.
    const LatLon* start =
        SettleFtgRouteStart(airport.icao + "|" + callsign, r.edges, chain.points, hasPose ? &aircraft : nullptr);
    if (start && r.start != *start) {
      r.start = *start;
      r.chain = ChainSessionRoute(kept.index, r.edges, start);
      r.located = false;
      r.tickKnown = false;
    }
  }
  if (!r.located || hasPose != r.hasPose || (hasPose && !(aircraft == r.pose))) {
    r.progress = hasPose ? LocateOnRoute(chain.points, aircraft) : RouteProgress{};
    r.located = true;
    r.hasPose = hasPose;
    r.pose = aircraft;
  }
  const RouteProgress& progress = r.progress;
  const double dead = DeadAlong(progress, pass.behind);

  FtgDrawFacts facts{chain.pieces.size(), r.edges.size(), chain.length, progress.along, progress.offset, dead, endS};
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
  // The same facts give the same line, which this screen saw already; a
  // line another screen logged is not logged again.
  if (!r.logged || !(facts == r.facts)) {
    std::string line = FormatFtgDrawLine(facts);
    std::string& last = ftgDrawLinesLogged[airport.icao][callsign];
    if (line != last) {
      WriteLogLine("ftg draw " + callsign + " @ " + airport.icao + ": " + line);
      last = std::move(line);
    }
    r.facts = facts;
    r.logged = true;
  }
}

// Works out where each aircraft stands on its session route (or takes it as
// kept where nothing it depends on moved), lays the window records on the
// kept slots of the edges drawn in runs, and returns the greens-end ticks of
// the routes shown; the "ftg draw" line of each route goes to the log when
// it changed.
std::vector<EndTick> WorkOutSessionRoutes(OverlayPass& pass, const OverlayAirport& airport, KeptAirport& kept) {
  std::vector<EndTick> ticks;
  if (!airport.state) return ticks;
  std::vector<StopBar> redBars;
  for (const StopBar& bar : pass.screen.barCopy) {
    if (bar.on && bar.airport == airport.icao) redBars.push_back(BarForNetworkGeometry(bar, airport.network));
  }
  const bool laid = LaySessionRoutes(kept, airport.state, pass.screen.ftgStateRevision);
  const RoutePoses poses(kept.routes.size(), pass);
  // Thousands of routes whose aircraft are nowhere near: what was worked
  // out for them holds until their state, the red bars or the distance
  // kept behind the aircraft change.
  std::vector<std::uint32_t> work;
  if (laid || poses.AskEach() || pass.behind != kept.behindUsed || redBars != kept.redBarsUsed) {
    work.resize(kept.routes.size());
    std::iota(work.begin(), work.end(), std::uint32_t{0});
  } else {
    work = poses.OnRadar(kept);
    work.insert(work.end(), kept.posed.begin(), kept.posed.end());
    std::sort(work.begin(), work.end());
    work.erase(std::unique(work.begin(), work.end()), work.end());
  }
  kept.posed.clear();
  for (const std::uint32_t at : work) {
    KeptRoute& route = kept.routes[at];
    WorkOutSessionRoute(pass, airport, kept, redBars, poses, route);
    if (route.hasPose) kept.posed.push_back(at);
  }
  kept.behindUsed = pass.behind;
  kept.redBarsUsed = std::move(redBars);

  std::vector<std::uint32_t> shown;
  for (const std::string& callsign : ftgShownRoutes) {
    if (const auto at = kept.routeAt.find(callsign); at != kept.routeAt.end()) shown.push_back(at->second);
  }
  std::sort(shown.begin(), shown.end());
  for (const std::uint32_t at : shown) {
    KeptRoute& r = kept.routes[at];
    const double endS = r.facts.endS;
    const bool previewFlight = airport.editHere && r.callsign == ftgPreviewCallsign;
    if (IsNoMetres(endS) || previewFlight) continue;
    if (!r.tickKnown || r.tickEndS != endS) {
      r.tickKnown = true;
      r.tickEndS = endS;
      r.tickFound = PointAlongPath(r.chain.points, std::min(endS, r.chain.length), r.tickAt, &r.tickBearing);
    }
    if (r.tickFound) ticks.push_back({r.tickAt, r.tickBearing, !IsMineOrUnowned(airport.state, r.callsign, pass.me)});
  }
  LayRouteWindows(kept);
  return ticks;
}

// Forgets the "ftg draw" lines of the airport's flights whose route the
// state no longer lists (all of them while the service reports no state),
// so the table holds no more than the routes there are; once per change of
// the screen's state copy.
void ForgetEndedDrawLines(const OverlayPass& pass, const OverlayAirport& airport, KeptAirport& kept) {
  if (kept.linesKept && kept.linesRevision == pass.screen.ftgStateRevision) return;
  kept.linesKept = true;
  kept.linesRevision = pass.screen.ftgStateRevision;
  const auto logged = ftgDrawLinesLogged.find(airport.icao);
  if (logged == ftgDrawLinesLogged.end()) return;
  std::erase_if(logged->second, [&airport](const auto& entry) {
    if (!airport.state) return true;
    const auto route = airport.state->routes.find(entry.first);
    return route == airport.state->routes.end() || route->second.empty();
  });
  if (logged->second.empty()) ftgDrawLinesLogged.erase(logged);
}

// Flags the edges of the shown routes, the edited preview, the shown drafts
// and stopped routes that the network lists for their pilot's scenery.
void FlagSceneryEdges(const OverlayAirport& airport, const ShownAtAirport& shown, KeptAirport& kept) {
  if (!airport.state || airport.network.na.empty()) return;
  const auto mark = [&](const std::string& callsign, const auto& edges) {
    const std::unordered_set<std::int32_t>* scenery = SceneryEdgeSet(*airport.state, airport.network, callsign);
    if (!scenery) return;
    for (const std::int32_t id : edges) {
      if (scenery->count(id)) kept.Flag(id, kMarkedEdge);
    }
  };
  for (const ShownFlight& flight : shown.routes) mark(flight.callsign, *flight.edges);
  if (airport.editHere && !ftgPreviewCallsign.empty()) mark(ftgPreviewCallsign, ftgPreviewEdges.ids);
  for (const ShownFlight& flight : shown.drafts) mark(flight.callsign, *flight.edges);
  for (const ShownFlight& flight : shown.stopped) mark(flight.callsign, *flight.edges);
}

void DrawAirportOverlay(OverlayPass& pass, const OverlayAirport& airport, KeptAirport& kept) {
  const ShownAtAirport shown = CollectShown(pass, airport);
  if (!airport.routeHere && !airport.editHere && !airport.stdHere && !shown.any) return;

  kept.flags.assign(kept.slotOf.size(), 0);
  for (const ShownFlight& flight : shown.routes) {
    kept.FlagAll(*flight.edges, kShownEdge);
    if (flight.mine) kept.FlagAll(*flight.edges, kMineEdge);
  }
  for (const ShownFlight& flight : shown.drafts) kept.FlagAll(*flight.edges, kDraftEdge);
  for (const ShownFlight& flight : shown.stopped) kept.FlagAll(*flight.edges, kStoppedEdge);
  if (airport.state) kept.FlagAll(airport.state->greens, kLitEdge);
  FlagSceneryEdges(airport, shown, kept);

  const std::vector<EndTick> ticks = WorkOutSessionRoutes(pass, airport, kept);
  DrawAirportEdges(pass, airport, kept);
  ClearRouteWindows(kept);

  for (const EndTick& tick : ticks) DrawCrossTick(pass, tick);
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
  OverlayKeep& keep = KeepOf(screen);
  for (const auto& [icao, network] : screen.taxiNetworkCopy) {
    const auto state = screen.ftgStateCopy.find(icao);
    OverlayAirport airport{icao, network, state == screen.ftgStateCopy.end() ? nullptr : &state->second};
    airport.routeHere = ftgRouteBuildMode && icao == ftgPreviewIcao;
    airport.editHere = ftgPreviewShown && icao == ftgPreviewIcao;
    airport.stdHere = ftgStdListOpen && !stdRouteList.empty() && icao == ftgPanelIcao;
    KeptAirport& kept = KeptFor(keep, icao, network);
    ForgetEndedDrawLines(pass, airport, kept);
    DrawAirportOverlay(pass, airport, kept);
  }
}
