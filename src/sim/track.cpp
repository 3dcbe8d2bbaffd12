/*
 * Answers where an aircraft is at a given time by interpolating between timed track points, with
 * fallbacks for values the points leave out. SampleTrack handles times before, after and within
 * the track separately; the helpers look along the track for a heading or altitude. Points must be
 * in time order.
 */
#include "sim/track.h"

#include <algorithm>
#include <cmath>

#include "sim/earth.h"

namespace {

constexpr double kKnotsPerMetrePerSecond = 3600.0 / 1852.0;

// Exact comparison: only a point repeated with identical coordinates counts as standing still.
bool Moves(const TrackPoint& a, const TrackPoint& b) { return a.lat != b.lat || a.lon != b.lon; }

// The heading flown on the segment from point i to point i+1, when it has one.
std::optional<double> SegmentHeading(const std::vector<TrackPoint>& track, std::size_t i) {
  if (track[i].headingDeg) return track[i].headingDeg;
  if (i + 1 < track.size() && Moves(track[i], track[i + 1]))
    return BearingDegrees(track[i].lat, track[i].lon, track[i + 1].lat, track[i + 1].lon);
  return std::nullopt;
}

// A waiting aircraft points where it last went, or else where it will go next.
double RestingHeading(const std::vector<TrackPoint>& track, std::size_t segment) {
  // Counts down to 0 inclusive; testing before the decrement keeps the unsigned index from
  // wrapping. The second loop looks ahead, and a track that never moves or gives a heading yields
  // 0.
  for (std::size_t i = segment + 1; i-- > 0;)
    if (auto heading = SegmentHeading(track, i)) return *heading;
  for (std::size_t i = segment + 1; i + 1 < track.size(); ++i)
    if (auto heading = SegmentHeading(track, i)) return *heading;
  return 0;
}

// The last altitude given at or before point i, or nothing when none was.
std::optional<double> CarriedAltitude(const std::vector<TrackPoint>& track, std::size_t i) {
  for (std::size_t j = i + 1; j-- > 0;)
    if (track[j].altitudeFt) return track[j].altitudeFt;
  return std::nullopt;
}

}  // namespace

// Haversine formula: the great-circle distance on a sphere.
double DistanceMetres(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = Radians(lat1), p2 = Radians(lat2);
  const double dp = p2 - p1, dl = Radians(lon2 - lon1);
  const double a = std::sin(dp / 2) * std::sin(dp / 2) +
                   std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  return 2 * kEarthRadiusMetres * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

double BearingDegrees(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = Radians(lat1), p2 = Radians(lat2), dl = Radians(lon2 - lon1);
  const double y = std::sin(dl) * std::cos(p2);
  const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
  double degrees = std::atan2(y, x) * 180.0 / kPi;
  // atan2 gives -180 to 180; a westward -90 becomes 270.
  if (degrees < 0) degrees += 360.0;
  return degrees;
}

TrackSample SampleTrack(const std::vector<TrackPoint>& track, double t) {
  TrackSample sample;
  if (track.empty()) return sample;
  const TrackPoint& first = track.front();
  const TrackPoint& last = track.back();

  // Waiting at the first point, which leaves the ground speed at its default.
  if (t < first.t) {
    sample.lat = first.lat;
    sample.lon = first.lon;
    sample.altitudeFt = first.altitudeFt.value_or(0);
    sample.headingDeg = first.headingDeg ? *first.headingDeg : RestingHeading(track, 0);
    return sample;
  }
  // Includes the last point's own time, so the search below always has a point after t.
  if (t >= last.t) {
    const std::size_t n = track.size() - 1;
    sample.lat = last.lat;
    sample.lon = last.lon;
    sample.altitudeFt = CarriedAltitude(track, n).value_or(0);
    sample.headingDeg = last.headingDeg ? *last.headingDeg : RestingHeading(track, n);
    sample.groundSpeedKt = last.groundSpeedKt.value_or(0);
    return sample;
  }

  // Generated tracks hold thousands of points: the segment by bisection.
  const auto after = std::upper_bound(track.begin(), track.end(), t,
                                      [](double at, const TrackPoint& p) { return at < p.t; });
  // The last point at or before t. With times 0, 10 and 20, t = 10 gives i = 1 and f = 0. Of
  // points with equal times the last one is used, so the span is never zero.
  const std::size_t i = static_cast<std::size_t>(after - track.begin()) - 1;
  const TrackPoint& a = track[i];
  const TrackPoint& b = track[i + 1];
  const double span = b.t - a.t;
  const double f = (t - a.t) / span;
  sample.lat = a.lat + (b.lat - a.lat) * f;
  sample.lon = a.lon + (b.lon - a.lon) * f;

  const std::optional<double> from = CarriedAltitude(track, i);
  // A next point without an altitude keeps the level. With none given up to point i the result is
  // 0, even if the next point has one.
  const std::optional<double> to = b.altitudeFt ? b.altitudeFt : from;
  sample.altitudeFt = from ? *from + (*to - *from) * f : 0;

  if (auto heading = SegmentHeading(track, i)) {
    sample.headingDeg = *heading;
  } else {
    sample.headingDeg = RestingHeading(track, i);
  }
  // A given speed wins; otherwise it is the segment's average, so 100 m in 10 s gives about 19.4
  // knots.
  sample.groundSpeedKt = a.groundSpeedKt ? *a.groundSpeedKt
                                         : DistanceMetres(a.lat, a.lon, b.lat, b.lon) / span *
                                               kKnotsPerMetrePerSecond;
  return sample;
}
