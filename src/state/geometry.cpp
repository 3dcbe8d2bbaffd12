/*
 * Measures distances, bearings and projections by turning latitude and longitude into metres east
 * and north, then doing plane vector arithmetic. The polyline functions walk their segments in
 * order with a running length, and the shared helpers take or fix the pi that each result depends
 * on. Projections use a frame centred on the query point, so the offset to a foot is also the
 * vector from the query. The later functions work on stop bars and lead-on lines: they gather
 * airport reference points, choose the points to draw and decide whether a line shows as on.
 */
#include "state/geometry.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>
#include <set>

#include "state/keys.h"
#include "state/shared_state.h"

namespace {

// A point in local metres: east, north.
struct Metres {
  double east = 0.0;
  double north = 0.0;
};

// Pi is a parameter because a change in its last digits can alter the low bits of the results
// built on it.
double Cosine(double latitudeDeg, double pi) { return std::cos(latitudeDeg * pi / 180.0); }

// fmod keeps the sign of its input, so a negative remainder needs one full turn added: -90 gives
// 270, while 450 gives 90.
double FoldDegrees(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d < 0) d += 360.0;
  return d;
}

// East goes first into atan2, which puts 0 at north and makes angles grow clockwise: (1, 0) gives
// 90 and (0, -1) gives 180.
double BearingOf(const Metres& v, double pi) { return FoldDegrees(std::atan2(v.east, v.north) * 180.0 / pi); }

// Segment length as the polyline walks measure it: hypot, cos of the
// segment's first latitude, P2.
Metres SegmentVectorP2(const LatLon& a, const LatLon& b) {
  return {(b.lon - a.lon) * kMetresPerDegree * Cosine(a.lat, kPiP2), (b.lat - a.lat) * kMetresPerDegree};
}

// RouteLengthMetres, PointAlongPath and ProjectOntoPolyline share this measure, so a distance from
// one can be handed to another.
double SegmentLengthP2(const LatLon& a, const LatLon& b) {
  const Metres v = SegmentVectorP2(a, b);
  return std::hypot(v.north, v.east);
}

// A frame of local metres around one origin point.
struct LocalFrame {
  LatLon origin;
  double kx;  // metres per degree of longitude at the origin
  // The longitude scale is fixed from the origin's latitude for every point in the frame. The
  // segment helpers above use the segment's own first latitude, so the two can give slightly
  // different lengths.
  LocalFrame(const LatLon& o, double pi) : origin(o), kx(Cosine(o.lat, pi) * kMetresPerDegree) {}
  Metres Of(const LatLon& p) const {
    return {(p.lon - origin.lon) * kx, (p.lat - origin.lat) * kMetresPerDegree};
  }
};

// The foot of the perpendicular from the frame's origin to segment a-b.
struct SegmentFoot {
  Metres d;       // b - a
  double dd;      // |d|^2
  double t;       // 0..1 along the segment
  Metres offset;  // a + t*d: from the origin to the foot
  double distance;
};

// The query is the origin, so its projection is t = -(a . d) / |d|^2. With a = (-30, 40) and b =
// (70, 40), d is (100, 0), t is 3000 / 10000 = 0.3, the offset is (0, 40) and the distance 40.
SegmentFoot FootOnSegment(const Metres& a, const Metres& b) {
  SegmentFoot f;
  f.d = {b.east - a.east, b.north - a.north};
  f.dd = f.d.east * f.d.east + f.d.north * f.d.north;
  f.t = 0.0;
  // dd is a squared length, so this limit is about 0.03 mm. Below it t stays 0, which avoids
  // dividing by nearly zero and measures to a.
  if (f.dd >= 1e-9) {
    // The clamp keeps the foot on the segment: a query past either end is measured to that end
    // point.
    f.t = std::clamp(-(a.east * f.d.east + a.north * f.d.north) / f.dd, 0.0, 1.0);
  }
  f.offset = {a.east + f.t * f.d.east, a.north + f.t * f.d.north};
  f.distance = std::hypot(f.offset.east, f.offset.north);
  return f;
}

// Walks the points from the frame's origin (the first of them) for 20 m,
// passing over degenerate segments; the point reached, relative to the
// origin. Iterators, so the line's end is walked backwards without a copy.
template <typename It>
Metres WalkTwentyMetres(It first, It last, const LocalFrame& frame) {
  // Stays (0, 0) when no segment has a usable length; callers test the vector's length for this.
  Metres reached;
  double acc = 0.0;
  // The test against last comes first, so an empty range is not stepped past its end.
  for (It i = first; i != last && std::next(i) != last; ++i) {
    const Metres a = frame.Of(*i);
    const Metres b = frame.Of(*std::next(i));
    const Metres d{b.east - a.east, b.north - a.north};
    const double len = std::hypot(d.east, d.north);
    if (len < 1e-9) continue;
    if (acc + len >= 20.0) {
      // With segments of 15 m and 10 m, acc is 15 at the second, so f = (20 - 15) / 10 = 0.5 and
      // the walk stops halfway along it.
      const double f = (20.0 - acc) / len;
      return {a.east + f * d.east, a.north + f * d.north};
    }
    acc += len;
    reached = b;
  }
  // The line ran out before 20 m, so the end of its last usable segment stands in.
  return reached;
}

}  // namespace

double FlatDistanceMetres(double lat1, double lon1, double lat2, double lon2) {
  const double north = (lat2 - lat1) * kMetresPerDegree;
  // Only the first point's latitude sets the scale, so swapping the points can change the result
  // slightly.
  const double east = (lon2 - lon1) * kMetresPerDegree * Cosine(lat1, kPiP1);
  // A plain square root may round differently from the hypot in DistanceMetres, so the two are not
  // interchangeable where the last bit counts.
  return std::sqrt(north * north + east * east);
}

double DistanceMetres(const LatLon& a, const LatLon& b) {
  const double north = (a.lat - b.lat) * kMetresPerDegree;
  const double east = (a.lon - b.lon) * kMetresPerDegree * Cosine(a.lat, kPiP2);
  return std::hypot(north, east);
}

double LineLengthMetres(const std::vector<LatLon>& points) {
  double total = 0.0;
  // Written as i + 1 < size() because size() - 1 would wrap round to a huge value on an empty
  // vector.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const double north = (points[i + 1].lat - points[i].lat) * kMetresPerDegree;
    const double east = (points[i + 1].lon - points[i].lon) * kMetresPerDegree * Cosine(points[i].lat, kPiP1);
    total += std::sqrt(north * north + east * east);
  }
  return total;
}

double RouteLengthMetres(const std::vector<LatLon>& points) {
  double total = 0.0;
  for (size_t i = 0; i + 1 < points.size(); ++i) total += SegmentLengthP2(points[i], points[i + 1]);
  return total;
}

double AngleDifference(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  // 350 and 10 differ by 340, more than half a turn, so the answer is 20.
  return d > 180.0 ? 360.0 - d : d;
}

double BearingDegrees(double lat1, double lon1, double lat2, double lon2) {
  const Metres v{(lon2 - lon1) * kMetresPerDegree * Cosine(lat1, kPiP1), (lat2 - lat1) * kMetresPerDegree};
  return BearingOf(v, kPiP1);
}

// The outputs are written only on the paths that return true.
bool PointAlongPath(const std::vector<LatLon>& path, double distance, LatLon& point, double* bearing) {
  if (path.size() < 2) return false;
  const double target = std::max(0.0, distance);
  double acc = 0.0;
  // path.size() is no valid segment index, so it marks that none was found.
  size_t lastUsable = path.size();  // the last non-degenerate segment walked past
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const LatLon& a = path[i];
    const LatLon& b = path[i + 1];
    const double len = SegmentLengthP2(a, b);
    const bool lastSegment = i + 2 == path.size();
    // The last segment takes whatever distance is left, with t clamped to 1. A degenerate segment
    // is passed over, since it has no direction and would divide by nearly zero.
    if ((acc + len >= target || lastSegment) && len > 1e-9) {
      // On segments of 30 m and 50 m, a target of 40 passes the first and gives t = (40 - 30) / 50
      // = 0.2 on the second.
      const double t = std::clamp((target - acc) / len, 0.0, 1.0);
      point = {a.lat + t * (b.lat - a.lat), a.lon + t * (b.lon - a.lon)};
      if (bearing) {
        const Metres v = SegmentVectorP2(a, b);
        *bearing = std::atan2(v.east, v.north);
      }
      return true;
    }
    acc += len;
    if (len > 1e-9) lastUsable = i;
  }
  // The distance lies beyond a path whose last segment is degenerate: the
  // path's end, facing along the last segment that has a direction.
  if (lastUsable == path.size()) return false;
  point = path.back();
  if (bearing) {
    const Metres v = SegmentVectorP2(path[lastUsable], path[lastUsable + 1]);
    *bearing = std::atan2(v.east, v.north);
  }
  return true;
}

double ProjectOntoPolyline(const std::vector<LatLon>& path, const LatLon& point, double* cross,
                           LatLon* foot, double* bearing) {
  if (path.size() < 2) return -1.0;
  const LocalFrame frame(point, kPiP2);
  double best = 1e18;
  double along = 0.0;
  LatLon bestFoot = point;
  double bestBearing = 0.0;
  double acc = 0.0;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    const SegmentFoot f = FootOnSegment(frame.Of(path[i]), frame.Of(path[i + 1]));
    const double segmentLength = SegmentLengthP2(path[i], path[i + 1]);
    if (f.distance < best) {
      best = f.distance;
      // The foot comes from the query's frame, but t is applied to the P2 segment length, so the
      // sum is in the measure PointAlongPath walks by.
      along = acc + f.t * segmentLength;
      // The offset runs from the query to the foot, so converting it back to degrees and adding
      // the query's position gives the foot. The test on kx avoids a division by zero.
      bestFoot = {point.lat + f.offset.north / kMetresPerDegree,
                  frame.kx != 0.0 ? point.lon + f.offset.east / frame.kx : point.lon};
      bestBearing = std::atan2(f.d.east, f.d.north);
    }
    acc += segmentLength;
  }
  if (cross) *cross = best;
  if (foot) *foot = bestFoot;
  if (bearing) *bearing = bestBearing;
  return along;
}

double DistanceToSegment(const LatLon& point, const LatLon& a, const LatLon& b, double* east,
                         double* north) {
  const LocalFrame frame(point, kPiP2);
  const SegmentFoot f = FootOnSegment(frame.Of(a), frame.Of(b));
  if (east || north) {
    // The limit matches FootOnSegment, so a segment whose t is held at 0 also reports no
    // direction.
    const double len = f.dd < 1e-9 ? 0.0 : std::sqrt(f.dd);
    if (east) *east = len > 0.0 ? f.d.east / len : 0.0;
    if (north) *north = len > 0.0 ? f.d.north / len : 0.0;
  }
  return f.distance;
}

LineProjection ProjectOntoLine(const std::vector<LatLon>& line, double latitude, double longitude) {
  LineProjection r;
  // The defaults stand for no projection: crossM and endLateralM stay at 1e18, far beyond a real
  // distance.
  if (line.size() < 2) return r;

  const LatLon query{latitude, longitude};
  const LocalFrame frame(query, kPiP1);
  double acc = 0.0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const SegmentFoot f = FootOnSegment(frame.Of(line[i]), frame.Of(line[i + 1]));
    // Lengths here come from the query's frame, so alongM and lengthM share one scale but may
    // differ slightly from LineLengthMetres.
    const double len = std::sqrt(f.dd);
    if (f.distance < r.crossM) {
      r.crossM = f.distance;
      r.alongM = acc + len * f.t;
      // A degenerate segment can be the nearest yet has no direction, so the bearing of the
      // previous nearest one is kept.
      if (f.dd >= 1e-9) r.segmentBearingDeg = BearingOf(f.d, kPiP1);
    }
    acc += len;
  }
  r.lengthM = acc;

  const Metres start = WalkTwentyMetres(line.begin(), line.end(), LocalFrame(line.front(), kPiP1));
  // A start vector of 1 m or less is too short to give a direction, so hasStartBearing stays
  // false.
  if (std::hypot(start.east, start.north) > 1.0) {
    r.startBearingDeg = BearingOf(start, kPiP1);
    r.hasStartBearing = true;
  }

  const LocalFrame endFrame(line.back(), kPiP1);
  // Walking back from the end gives a vector that points into the line; its sign is flipped below
  // to get the final direction of travel.
  const Metres back = WalkTwentyMetres(line.rbegin(), line.rend(), endFrame);
  const Metres p = endFrame.Of(query);
  const double backLength = std::hypot(back.east, back.north);
  if (backLength > 1.0) {
    const Metres u{-back.east / backLength, -back.north / backLength};
    // These are the dot and cross products with the unit direction. With u = (0, 1) and p = (3,
    // 25) the query is 25 m past the end and 3 m to the side; a negative beyondEndM means it lies
    // before the end.
    r.beyondEndM = u.east * p.east + u.north * p.north;
    r.endLateralM = std::fabs(u.east * p.north - u.north * p.east);
  } else {
    // Without a final direction, the plain distance from the last point is used, which cannot be
    // negative.
    r.beyondEndM = std::hypot(p.east, p.north);
    r.endLateralM = 0.0;
  }
  return r;
}

bool NearerPathEnd(const std::vector<LatLon>& path, const std::vector<LatLon>& other) {
  // front() and back() are undefined on an empty vector, so this test must come first.
  if (path.empty() || other.empty()) return false;
  auto distanceToOther = [&](const LatLon& p) {
    return std::min(DistanceMetres(p, other.back()), DistanceMetres(p, other.front()));
  };
  return distanceToOther(path.front()) < distanceToOther(path.back());
}

// The order matters to NearestNamedPoint, where a later entry wins a tie: an airport position
// beats a runway midpoint at the same distance.
std::vector<AirportReference> CollectAirportReferencePoints() {
  std::vector<AirportReference> refs;
  for (const RunwayGeometry& r : runwayGeometries) {
    refs.push_back({r.icao, {(r.a.lat + r.b.lat) / 2.0, (r.a.lon + r.b.lon) / 2.0}});
  }
  for (const StopBar& bar : barTable) {
    for (const LatLon& node : bar.nodes) refs.push_back({bar.airport, node});
  }
  for (const auto& [code, position] : airportPositions) refs.push_back({code, position});
  return refs;
}

std::string NearestNamedPoint(double latitude, double longitude,
                              const std::vector<AirportReference>& references, double radiusM) {
  const double kx = kMetresPerDegree * Cosine(latitude, kPiP2);
  // Squared distances are compared, which saves a root per reference. Starting from the squared
  // radius lets one test cover both the limit and the best so far.
  double best = radiusM * radiusM;
  std::string nearest;
  for (const AirportReference& ref : references) {
    const double north = (ref.point.lat - latitude) * kMetresPerDegree;
    const double east = (ref.point.lon - longitude) * kx;
    const double d2 = north * north + east * east;
    if (d2 <= best) {
      best = d2;
      nearest = ref.icao;
    }
  }
  return nearest;
}

std::string FindNearestAirport(double latitude, double longitude) {
  // The collector reads the shared tables without locking, so the lock must be held before the
  // next line builds its argument.
  std::lock_guard<std::mutex> lock(stateMutex);
  return NearestNamedPoint(latitude, longitude, CollectAirportReferencePoints(), 15000.0);
}

// The result refers into the bar itself, so it must not outlive the bar or a change to its lists.
const std::vector<LatLon>& EffectiveBarPoints(const StopBar& bar) {
  return bar.displayPoints.empty() ? bar.nodes : bar.displayPoints;
}

const std::vector<LatLon>& EffectiveLinePoints(const LeadOnLine& line) {
  return line.displayLights.empty() ? line.lights : line.displayLights;
}

namespace {

// Divides by the number of points, so the list must not be empty; AlignmentOffset checks both of
// its lists first.
LatLon MeanPoint(const std::vector<LatLon>& points) {
  LatLon sum;
  for (const LatLon& p : points) {
    sum.lat += p.lat;
    sum.lon += p.lon;
  }
  const double n = static_cast<double>(points.size());
  return LatLon{sum.lat / n, sum.lon / n};
}

}  // namespace

LatLon AlignmentOffset(const StopBar& bar) {
  if (bar.nodes.empty() || bar.displayPoints.empty()) return {};
  const LatLon aligned = MeanPoint(bar.displayPoints);
  const LatLon authored = MeanPoint(bar.nodes);
  // Only the means are compared, so the lists may differ in length. Means of 50.0002 and 50.0000
  // give an offset of +0.0002 degrees.
  return LatLon{aligned.lat - authored.lat, aligned.lon - authored.lon};
}

std::vector<std::string> ListAirportBarRunways(const std::vector<StopBar>& bars, const std::string& icao) {
  // The set drops runways shared by several bars and keeps the rest in string order.
  std::set<std::string> runways;
  for (const StopBar& bar : bars) {
    if (bar.airport == icao) runways.insert(bar.runways.begin(), bar.runways.end());
  }
  return {runways.begin(), runways.end()};
}

bool IsLeadOnLineOn(const LeadOnLine& line, const StopBar* bar,
                    const std::unordered_map<std::string, std::string>& holders,
                    const std::unordered_map<std::string, bool>& states) {
  if (line.inop) return false;
  // Without a bar there is no runway that could be held.
  if (!bar) return true;
  const bool held = std::any_of(bar->runways.begin(), bar->runways.end(), [&](const std::string& rwy) {
    const auto it = holders.find(MakeCompositeKey(bar->airport, rwy));
    // An entry with an empty holder counts as not held.
    return it != holders.end() && !it->second.empty();
  });
  if (!held || line.evalOn) return true;
  const auto it = states.find(MakeCompositeKey(line.airport, line.id));
  // A held line for which the service has given no state shows as off.
  return it != states.end() && it->second;
}
