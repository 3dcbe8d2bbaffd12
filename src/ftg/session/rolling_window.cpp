/*
 * Cuts a window out of a flight's route, with every distance in metres from the route's start.
 * MakeRouteLine measures the route, ProjectOntoRoute turns a position into a distance along it,
 * and PlaceFtgWindow builds the window around that distance and shortens it at a red bar. The
 * bar's distance comes from FirstBarCrossing, or from the list of ListBarCrossings searched with
 * FirstCrossingFrom; both use the same segment intersection. Nothing here keeps state between
 * calls.
 */
#include "ftg/session/rolling_window.h"

#include <algorithm>
#include <cmath>

#include "state/bar_label.h"
#include "state/geometry.h"

namespace {

double CosineP2(double latitudeDegrees) { return std::cos(latitudeDegrees * kPiP2 / 180.0); }

// Integer part of x + 0.5, as the log writes distances.
long long Rounded(double x) { return static_cast<long long>(x + 0.5); }

// A route segment in metres around its first point.
struct Segment {
  double east = 0.0;
  double north = 0.0;
  double length = 0.0;
  double cosine = 1.0;
};

// Needs i + 1 to be a valid index. The cosine is taken at the segment's first point, as in
// MakeRouteLine, so crossings and projections are measured on the same scale.
Segment SegmentAt(const std::vector<LatLon>& p, size_t i) {
  Segment s;
  s.cosine = CosineP2(p[i].lat);
  s.north = (p[i + 1].lat - p[i].lat) * kMetresPerDegree;
  s.east = (p[i + 1].lon - p[i].lon) * kMetresPerDegree * s.cosine;
  s.length = std::hypot(s.north, s.east);
  return s;
}

// Calls found(at, bar) for every counting crossing of the route segment i
// (starting `cum` metres along the route) with the bars, in bar order and
// along each bar.
template <typename Found>
void CrossSegment(const std::vector<LatLon>& p, size_t i, const Segment& s, double cum,
                  const std::vector<StopBar>& bars, Found&& found) {
  const LatLon& origin = p[i];
  const double kx = kMetresPerDegree * s.cosine;
  for (const StopBar& bar : bars) {
    const std::vector<LatLon>& nodes = bar.nodes;
    for (size_t j = 0; j + 1 < nodes.size(); ++j) {
      const double qx = (nodes[j].lon - origin.lon) * kx;
      const double qy = (nodes[j].lat - origin.lat) * kMetresPerDegree;
      const double sx = (nodes[j + 1].lon - origin.lon) * kx - qx;
      const double sy = (nodes[j + 1].lat - origin.lat) * kMetresPerDegree - qy;
      // Cross product of route segment and bar leg; near zero they are parallel or one has no
      // length, and the leg is skipped. Example: a segment 100 m north and a leg from (-10, 40) to
      // (10, 40) give den -2000, t 0.4 and u 0.5, a crossing 40 m into the segment.
      const double den = s.east * sy - s.north * sx;
      if (std::fabs(den) < 1e-9) continue;
      const double t = (qx * sy - qy * sx) / den;
      const double u = (qx * s.north - qy * s.east) / den;
      // The leg is stretched by 8 % at each end, so a 20 m leg also catches a route passing 1.6 m
      // beside it. Both ends of t count, so a crossing exactly on a route point can be found by
      // both segments meeting there.
      if (t < 0.0 || t > 1.0 || u < -0.08 || u > 1.08) continue;
      if (!bar.bidi) {
        // Only a route that runs against the bar's face meets its red.
        const double face = bar.face * kPiP2 / 180.0;
        // The face is a bearing, 0 pointing north: a southbound segment gives a negative product
        // and counts, while a northbound one or one at right angles does not.
        if (!(std::sin(face) * s.east + std::cos(face) * s.north < 0.0)) continue;
      }
      found(cum + t * s.length, bar);
    }
  }
}

}  // namespace

// Points 30 m and then 50 m apart give segments {30, 50} and along {0, 30, 80}: along has one
// entry per point, segments one fewer.
RouteLine MakeRouteLine(std::vector<LatLon> points) {
  RouteLine line;
  line.points = std::move(points);
  line.along.reserve(line.points.size());
  double acc = 0.0;
  for (size_t i = 0; i < line.points.size(); ++i) {
    if (i > 0) {
      const LatLon& a = line.points[i - 1];
      const LatLon& b = line.points[i];
      line.segments.push_back(
          std::hypot((b.lat - a.lat) * kMetresPerDegree, (b.lon - a.lon) * kMetresPerDegree * CosineP2(a.lat)));
      acc += line.segments.back();
    }
    line.along.push_back(acc);
  }
  return line;
}

// Works in metres around the aircraft, so a point's distance from the origin is its offset. With
// fewer than two points the default projection comes back.
RouteProjection ProjectOntoRoute(const RouteLine& line, const LatLon& position) {
  RouteProjection projection;
  const std::vector<LatLon>& p = line.points;
  if (p.size() < 2) return projection;
  const double kx = CosineP2(position.lat) * kMetresPerDegree;
  double best = 1e36;  // squared metres
  double ax = (p[0].lon - position.lon) * kx;
  double ay = (p[0].lat - position.lat) * kMetresPerDegree;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const double bx = (p[i + 1].lon - position.lon) * kx;
    const double by = (p[i + 1].lat - position.lat) * kMetresPerDegree;
    const double dx = bx - ax;
    const double dy = by - ay;
    const double dd = dx * dx + dy * dy;
    double t = 0.0;
    // Fraction of the segment at its nearest point, clamped to the ends; a segment without length
    // uses its start. From (-30, 5) to (70, 5) t is 3000 / 10000 = 0.3, which is 30 m along with
    // offset 5.
    if (dd >= 1e-9) t = std::clamp(-(ax * dx + ay * dy) / dd, 0.0, 1.0);
    const double ox = ax + t * dx;
    const double oy = ay + t * dy;
    const double squared = ox * ox + oy * oy;
    // The strict comparison keeps the earlier segment when two are equally near.
    if (squared < best) {
      best = squared;
      projection.along = line.along[i] + t * line.segments[i];
      projection.offset = std::sqrt(squared);
    }
    ax = bx;
    ay = by;
  }
  return projection;
}

StopBar BarForNetworkGeometry(const StopBar& bar, const TaxiNetwork& network) {
  StopBar copy = bar;
  if (network.esFrame && !bar.displayPoints.empty()) copy.nodes = bar.displayPoints;
  return copy;
}

// Returns 1e18 when no bar is met at or after fromAlong, and then leaves barId and barLabel
// untouched.
double FirstBarCrossing(const std::vector<LatLon>& polyline, const std::vector<StopBar>& bars, double fromAlong,
                        std::string& barId, std::string& barLabel) {
  if (bars.empty()) return 1e18;
  double cum = 0.0;
  double best = 1e18;
  for (size_t i = 0; i + 1 < polyline.size(); ++i) {
    const Segment s = SegmentAt(polyline, i);
    // Only a coarse filter with 1 m of slack; the callback applies the exact limit. A skipped
    // segment still adds its length below, or later crossings would be placed too early.
    if (s.length > 0.01 && cum + s.length >= fromAlong - 1.0) {
      CrossSegment(polyline, i, s, cum, bars, [&](double at, const StopBar& bar) {
        if (at < fromAlong || at >= best) return;
        best = at;
        barId = bar.id;
        barLabel = FormatBarLabel(bar);
      });
    }
    cum += s.length;
    // Later segments start at cum or beyond, so none can hold a nearer crossing.
    if (best < cum) break;
  }
  return best;
}

std::vector<BarCrossing> ListBarCrossings(const std::vector<LatLon>& polyline, const std::vector<StopBar>& bars) {
  std::vector<BarCrossing> crossings;
  if (bars.empty()) return crossings;
  double cum = 0.0;
  for (size_t i = 0; i + 1 < polyline.size(); ++i) {
    const Segment s = SegmentAt(polyline, i);
    if (s.length > 0.01) {
      CrossSegment(polyline, i, s, cum, bars, [&](double at, const StopBar& bar) {
        crossings.push_back({at, bar.id, FormatBarLabel(bar)});
      });
    }
    cum += s.length;
  }
  // FirstCrossingFrom searches by halving and needs this ascending order; the stable sort keeps
  // crossings at equal distance in the order they were found.
  std::stable_sort(crossings.begin(), crossings.end(),
                   [](const BarCrossing& a, const BarCrossing& b) { return a.at < b.at; });
  return crossings;
}

// The pointer refers into the caller's vector and is valid only while that vector is unchanged;
// null means no crossing from there on.
const BarCrossing* FirstCrossingFrom(const std::vector<BarCrossing>& crossings, double fromAlong) {
  const auto first = std::lower_bound(crossings.begin(), crossings.end(), fromAlong,
                                      [](const BarCrossing& c, double from) { return c.at < from; });
  return first == crossings.end() ? nullptr : &*first;
}

// With along 200, behind 20, ahead 300 and total 1000 a rolling window is 180 to 500; a red bar at
// 350 cuts it to 180 to 350 and is named in holdBar.
std::optional<FtgWindow> PlaceFtgWindow(double along, double total, double redBarAt, const std::string& barId,
                                        const FtgWindowDistances& settings) {
  FtgWindow window;
  window.s0 = std::max(0.0, along - settings.behind);
  window.s1 = settings.rolling ? std::min(along + settings.ahead, total) : total;
  window.holdAt = redBarAt;  // also when it does not cut: the accepted window's bar is weighed against it
  if (window.s1 > redBarAt) {
    // A bar behind s0 gives an empty window at s0, not a reversed one. A window cut by a bar is
    // returned however short; the 1 m minimum applies only to uncut ones.
    window.s1 = std::max(redBarAt, window.s0);
    window.holdBar = barId;
  } else if (window.s1 - window.s0 < 1.0) {
    return std::nullopt;
  }
  return window;
}

// The 60 % rule keeps short routes from being in the end zone too early: at total 200 it starts at
// 120, not 100, while at 1000 the last 100 m decide.
bool InFtgEndZone(double along, double offset, double total) {
  return offset <= 60.0 && total > 1.0 && along >= total - 100.0 && along >= 0.6 * total;
}

// After a window of 180 to 500, one of 184 to 504 has not moved, but a start of 185 or another bar
// counts as moved.
bool FtgWindowMoved(const std::pair<double, double>& sent, const std::string& sentBar, const FtgWindow& window) {
  return !(std::fabs(sent.first - window.s0) < 5.0 && std::fabs(sent.second - window.s1) < 5.0 &&
           sentBar == window.holdBar);
}

std::string FormatFtgWindowLine(const std::string& callsign, const std::string& icao, double along,
                                const FtgWindow& window, double total, const std::string& barLabel) {
  std::string line = "ftg window " + callsign + " @ " + icao + ": S=" + std::to_string(Rounded(along)) + "m win[" +
                     std::to_string(Rounded(window.s0)) + "," + std::to_string(Rounded(window.s1)) +
                     "] ahead=" + std::to_string(Rounded(window.s1 - along)) + "m total=" +
                     std::to_string(Rounded(total)) + "m";
  // No bar is 1e18, so the limit of 1e17 leaves the red bar part out of the line.
  if (window.holdAt < 1e17) line += " redbar@" + std::to_string(Rounded(window.holdAt)) + "m/" + barLabel;
  return line;
}

bool IsExpiredOrAbsent(const FtgWindowRetry* retry, double now) { return !retry || now >= retry->nextTry; }

// A flight without a session, or whose session names nobody, counts as not controlled by another.
bool IsControlledByOther(const FtgServerState& state, const std::string& callsign, const std::string& myCallsign) {
  const auto session = state.sessions.find(callsign);
  return session != state.sessions.end() && !session->second.by.empty() && session->second.by != myCallsign;
}
