/*
 * Puts the greens of a session on one scale, the metres along its chained route. ChainSessionRoute
 * builds that scale from edge ids, LocateOnRoute finds the aircraft on it and DeadAlong turns the
 * position into the taxied limit. Limits on the scale come back in EdgeWindow records, by which
 * ClassEdgePoints classes the points of an edge; SplitGreenRuns makes stretches to draw from such
 * classes. Nothing is kept between calls, but the edge index and the scenery set point into the
 * network, which must outlive them.
 */
#include "ftg/views/route_overlay.h"

#include <algorithm>
#include <cmath>

#include "state/geometry.h"

COLORREF LightenColour(COLORREF colour) {
  // The cap comes after the scaling: 100 becomes 165, while 200 would become 330 and stops at 255.
  const auto up = [](int channel) { return std::min(255, channel * 165 / 100); };
  return RGB(up(GetRValue(colour)), up(GetGValue(colour)), up(GetBValue(colour)));
}

COLORREF HeldColour(COLORREF colour) {
  // The result stays within 16 (from 0) and 101 (from 255), so even black greens keep some
  // brightness.
  const auto down = [](int channel) { return channel / 3 + 16; };
  return RGB(down(GetRValue(colour)), down(GetGValue(colour)), down(GetBValue(colour)));
}

std::string FormatMetres(double metres) {
  if (IsNoMetres(metres)) return "-";
  return std::to_string(static_cast<long long>(metres + 0.5));
}

bool IsOffScreen(POINT point, const RECT& area) {
  return point.x < area.left - 20 || point.x > area.right + 20 || point.y < area.top - 20 ||
         point.y > area.bottom + 20;
}

EdgeIndex IndexNetworkEdges(const TaxiNetwork& network) {
  EdgeIndex index;
  index.reserve(network.edges.size());
  for (const TaxiEdge& edge : network.edges) index.try_emplace(edge.id, &edge);
  return index;
}

ChainedRoute ChainSessionRoute(const EdgeIndex& edges, const std::vector<std::int32_t>& route,
                               const LatLon* start) {
  std::vector<const TaxiEdge*> found;
  found.reserve(route.size());
  for (const std::int32_t id : route) {
    const auto edge = edges.find(id);
    // Two points are the least that give an edge a direction; the turning below also relies on
    // front() and back() existing.
    if (edge != edges.end() && edge->second->points.size() >= 2) found.push_back(edge->second);
  }
  ChainedRoute chained;
  chained.pieces.reserve(found.size());
  std::vector<LatLon> shape;
  for (std::size_t i = 0; i < found.size(); ++i) {
    shape = found[i]->points;
    bool reversed = false;
    if (i == 0 && found.size() >= 2) {
      // The first edge turns to end where the second begins.
      reversed = NearerPathEnd(shape, found[1]->points);
    } else if (i == 0) {
      // Alone, it runs from where the route begins.
      reversed = start && DistanceMetres(*start, shape.back()) < DistanceMetres(*start, shape.front());
    } else {
      // A later edge is turned so that its nearer end follows the chain's last point, which exists
      // because the first piece has added its points. A tie keeps the stored direction.
      const LatLon& last = chained.points.back();
      reversed = DistanceMetres(last, shape.front()) > DistanceMetres(last, shape.back());
    }
    if (reversed) std::reverse(shape.begin(), shape.end());
    // The gap must be added before the piece takes its start: after 100 m and a gap of 5 m, a
    // piece of 40 m starts at 105 and the chain ends at 145.
    if (!chained.points.empty()) chained.length += DistanceMetres(chained.points.back(), shape.front());
    RoutePiece piece{found[i]->id, chained.length, 0.0, reversed};
    for (std::size_t k = 0; k + 1 < shape.size(); ++k) piece.length += DistanceMetres(shape[k], shape[k + 1]);
    for (const LatLon& point : shape) {
      // The node two edges share enters once. A gap stays in the polyline as a straight segment,
      // so metres along the points agree with the pieces' starts.
      if (chained.points.empty() || !(point == chained.points.back())) chained.points.push_back(point);
    }
    chained.length += piece.length;
    chained.pieces.push_back(piece);
  }
  return chained;
}

RouteProgress LocateOnRoute(const std::vector<LatLon>& route, const LatLon& aircraft) {
  RouteProgress progress;
  if (route.size() < 2) return progress;
  // The aircraft is the origin of the plane, and one longitude scale, taken at its latitude,
  // serves the whole route.
  const double kx = kMetresPerDegree * std::cos(aircraft.lat * kPiP2 / 180.0);
  double before = 0.0;
  for (std::size_t i = 0; i + 1 < route.size(); ++i) {
    const double ax = (route[i].lon - aircraft.lon) * kx;
    const double ay = (route[i].lat - aircraft.lat) * kMetresPerDegree;
    const double dx = (route[i + 1].lon - route[i].lon) * kx;
    const double dy = (route[i + 1].lat - route[i].lat) * kMetresPerDegree;
    const double squared = dx * dx + dy * dy;
    // The foot of the perpendicular from the aircraft, held to the segment. From (-30, 4) to (70,
    // 4) t is 3000 / 10000 = 0.3 and the distance 4 m. A segment of almost no length uses its
    // first point, which avoids dividing by zero.
    const double t = squared < 1e-9 ? 0.0 : std::clamp(-(ax * dx + ay * dy) / squared, 0.0, 1.0);
    const double distance = std::hypot(ax + t * dx, ay + t * dy);
    const double segment = DistanceMetres(route[i], route[i + 1]);
    // Being strict, this keeps the earlier place when two segments are equally near. The metres
    // along use DistanceMetres, as the chain's lengths do, not the plane.
    if (distance < progress.offset) {
      progress.offset = distance;
      progress.along = before + t * segment;
    }
    before += segment;
  }
  return progress;
}

double DeadAlong(const RouteProgress& progress, double behind) {
  if (progress.along < 0.0 || progress.offset > 120.0) return 0.0;
  // With 50 m kept behind, an aircraft at 400 gives 350, and one at 30 gives 0 rather than a
  // negative limit.
  return std::max(0.0, progress.along - behind);
}

GreenClass ClassifyEdgePoint(double alongEdge, double edgeLength, const std::vector<EdgeWindow>& windows) {
  bool held = false;
  for (const EdgeWindow& w : windows) {
    // Converts to metres along the route: 30 m into a 100 m edge that starts at 300 is 330, or 370
    // when the route runs it backwards.
    const double along = (w.reversed ? edgeLength - alongEdge : alongEdge) + w.start;
    // Points exactly at dead or endS are inside the window; one exactly at barS is already held. A
    // held point keeps looking, since another route's window may still light it.
    if (along < w.dead || along > w.endS) continue;
    if (along < w.barS) return GreenClass::kLit;
    held = true;
  }
  return held ? GreenClass::kHeld : GreenClass::kOff;
}

std::vector<double> EdgeCuts(double edgeLength, const std::vector<EdgeWindow>& windows) {
  std::vector<double> cuts;
  for (const EdgeWindow& w : windows) {
    for (const double limit : {w.dead, w.barS, w.endS}) {
      if (IsNoMetres(limit)) continue;
      const double into = limit - w.start;
      // The inverse of the conversion in ClassifyEdgePoint: a limit at 370 on a reversed 100 m
      // edge starting at 300 lies 30 m along the stored polyline.
      const double at = w.reversed ? edgeLength - into : into;
      if (at > 0.0 && at < edgeLength) cuts.push_back(at);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  return cuts;
}

void ClassEdgePoints(const double* along, std::size_t count, const std::vector<EdgeWindow>& windows,
                     std::vector<EdgeRunPoint>& points) {
  points.clear();
  if (count == 0) return;
  // The last entry serves as the edge's length, so the metres must count from 0 at its first
  // point.
  const double length = along[count - 1];
  const std::vector<double> cuts = EdgeCuts(length, windows);
  std::size_t cut = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // Cuts and own points both ascend, so one index walks the cuts once. A cut that falls on an
    // own point is left for the next round and skipped there, so no point doubles and the divisor
    // below is above zero. With own points at 0 and 100, a cut at 30 gives t 0.3.
    for (; k > 0 && cut < cuts.size() && cuts[cut] < along[k]; ++cut) {
      if (cuts[cut] <= along[k - 1]) continue;
      const double t = (cuts[cut] - along[k - 1]) / (along[k] - along[k - 1]);
      points.push_back({k - 1, t, ClassifyEdgePoint(cuts[cut], length, windows)});
    }
    points.push_back({k, 0.0, ClassifyEdgePoint(along[k], length, windows)});
  }
}

void SplitGreenRuns(const std::vector<GreenClass>& classes, std::vector<GreenRun>& runs) {
  runs.clear();
  bool open = false;
  GreenRun run;
  const auto close = [&](std::size_t last) {
    run.last = last;
    // A line needs two points, so a run of one is dropped.
    if (run.last > run.first) runs.push_back(run);
    open = false;
  };
  for (std::size_t k = 0; k < classes.size(); ++k) {
    const GreenClass kind = classes[k];
    if (kind == GreenClass::kOff) {
      if (open) close(k - 1);
    } else if (!open) {
      run = GreenRun{kind, k, k};
      open = true;
    } else if (kind != run.kind) {
      // The changing point belongs to both runs, which leaves no gap between them: lit, lit, held,
      // held gives lit 0..2 and held 2..3. Closing clears `open`, so it is set again.
      close(k);
      run = GreenRun{kind, k, k};
      open = true;
    }
  }
  // With no classes nothing is open, so size() - 1 is not reached and cannot wrap.
  if (open) close(classes.size() - 1);
}

EdgePen ChooseEdgePen(const EdgeMarks& m, int width, COLORREF draftColour, COLORREF routeColour) {
  // The order of the tests is the precedence. A listed edge must also be on some route or lit, or
  // the plain network would turn amber wherever the scenery lists it.
  if (m.marked && (m.lit || m.inPreview || m.inShown || m.inDraft || m.inStopped))
    return {true, kSceneryMarkColour, width + 1, true};
  if (m.inPreview && m.previewDraft) return {true, draftColour, width, false};
  if (m.inPreview) return {false, RGB(120, 215, 155), width + 1, false};
  // Must precede the plain lit test, which would otherwise take these edges too.
  if (m.lit && m.inShown && m.inMine) return {false, LightenColour(routeColour), width + 1, false};
  if (m.lit) return {false, routeColour, width, false};
  if (m.inShown && m.inMine) return {false, RGB(96, 140, 110), width, false};
  if (m.inShown) return {false, RGB(62, 88, 72), width, false};
  if (m.inDraft) return {true, draftColour, width, false};
  if (m.inStopped) return {true, RGB(228, 120, 64), width, false};
  return {false, RGB(84, 92, 102), std::max(1, width - 1), false};
}

std::vector<PolylinePlace> PlacesAlongPolyline(const std::vector<POINT>& points, double first, double spacing,
                                               int limit) {
  std::vector<PolylinePlace> places;
  double travelled = 0.0;
  double next = first;
  for (std::size_t i = 0; i + 1 < points.size() && static_cast<int>(places.size()) < limit; ++i) {
    const double ax = points[i].x, ay = points[i].y;
    const double dx = points[i + 1].x - ax, dy = points[i + 1].y - ay;
    const double length = std::hypot(dx, dy);
    if (length < 1e-6) continue;
    // Both counters run over the whole line, so spacing carries across vertices. With first 40,
    // spacing 160 and segments of 100 and 300 px, places fall at 40, 200 and 360, the second a
    // third of the way along the second segment. A place exactly on a vertex takes the direction
    // of the segment ending there.
    while (travelled + length >= next && static_cast<int>(places.size()) < limit) {
      const double t = (next - travelled) / length;
      places.push_back({ax + t * dx, ay + t * dy, dx / length, dy / length});
      next += spacing;
    }
    travelled += length;
  }
  return places;
}

std::string FormatFtgDrawLine(const FtgDrawFacts& f) {
  // Reads like "edges=3/4 len=820m S=412 off=6 dead=362 endS=- barS=530/B2 gap=4m redbars=2",
  // where 3 of 4 route ids were chained. Whole metres let WorkOutSessionRoute, which compares the
  // text, pass over smaller movements.
  std::string line = "edges=" + std::to_string(f.pieces) + "/" + std::to_string(f.routeEdges) +
                     " len=" + FormatMetres(f.length) + "m S=" + FormatMetres(f.along) +
                     " off=" + FormatMetres(f.offset) + " dead=" + FormatMetres(f.dead) +
                     " endS=" + FormatMetres(f.endS) + " barS=" + FormatMetres(f.barS);
  if (!f.barLabel.empty()) line += "/" + f.barLabel;
  if (f.hasGap) line += " gap=" + std::to_string(f.gap) + "m";
  line += " redbars=" + std::to_string(f.redBars);
  return line;
}

bool IsMineOrUnowned(const FtgServerState* state, const std::string& callsign, const std::string& me) {
  if (!state) return true;
  const auto session = state->sessions.find(callsign);
  // With `me` empty, a session that names a controller counts as someone else's.
  return session == state->sessions.end() || session->second.by.empty() || session->second.by == me;
}

const std::unordered_set<std::int32_t>* SceneryEdgeSet(const FtgServerState& state, const TaxiNetwork& network,
                                                        const std::string& callsign) {
  std::string key;
  // A scenery entry decides alone: when the network lists nothing under it, the session's pair is
  // not tried.
  if (const auto scenery = state.scenery.find(callsign); scenery != state.scenery.end()) {
    key = scenery->second;
  } else if (const auto session = state.sessions.find(callsign);
             session != state.sessions.end() && !session->second.plat.empty()) {
    // The separator stays even when "pub" is empty, so "A" alone looks up "A|".
    key = session->second.plat + "|" + session->second.pub;
  } else {
    return nullptr;
  }
  const auto set = network.na.find(key);
  return set == network.na.end() ? nullptr : &set->second;
}

