/*
 * Measures short distances as if the earth were flat: degree differences become north and east
 * metres, with east shrunk by the cosine of a latitude, which callers measuring often from one
 * point can compute once and pass in.
 */
#include "ftg/network/route_metric.h"

#include <cmath>

#include "state/geometry.h"

double CosineOfLatitude(double latitudeDegrees) { return std::cos(latitudeDegrees * kPiP1 / 180.0); }

double FlatDistanceWithCosine(const LatLon& from, const LatLon& to, double cosine) {
  const double north = (to.lat - from.lat) * kMetresPerDegree;
  const double east = (to.lon - from.lon) * kMetresPerDegree * cosine;
  return std::hypot(north, east);
}

double FlatDistance(const LatLon& from, const LatLon& to, double referenceLatitude) {
  return FlatDistanceWithCosine(from, to, CosineOfLatitude(referenceLatitude));
}

double PointToSegmentMetres(const LatLon& point, const LatLon& a, const LatLon& b) {
  return PointToSegmentMetres(point, a, b, CosineOfLatitude(point.lat));
}

double PointToSegmentMetres(const LatLon& point, const LatLon& a, const LatLon& b, double cosine) {
  double north = 0.0;
  double east = 0.0;
  PointToSegmentOffset(point, a, b, cosine, north, east);
  return std::hypot(north, east);
}

// Works relative to the point, so the result is the offset from it to the closest spot on the
// segment. With a 4 m north and 3 m west of the point and b 10 m east of a, t = 30 / 100 = 0.3,
// giving north 4, east 0.
void PointToSegmentOffset(const LatLon& point, const LatLon& a, const LatLon& b, double cosine, double& north,
                          double& east) {
  const double u = (a.lat - point.lat) * kMetresPerDegree;
  const double w = (a.lon - point.lon) * kMetresPerDegree * cosine;
  const double v = (b.lat - a.lat) * kMetresPerDegree;
  const double s = (b.lon - a.lon) * kMetresPerDegree * cosine;
  const double lengthSquared = v * v + s * s;
  double t = 0.0;
  // A segment of almost no length would divide by nearly zero; t stays 0 and a is the closest
  // spot.
  if (!(lengthSquared < 1e-9)) {
    t = -(v * u + s * w) / lengthSquared;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  }
  north = u + t * v;
  east = w + t * s;
}

// The cosine is taken afresh at the start of each segment; fewer than two points give 0.
double PolylineMetres(const std::vector<LatLon>& points) {
  double total = 0.0;
  for (size_t i = 0; i + 1 < points.size(); ++i) total += FlatDistance(points[i], points[i + 1], points[i].lat);
  return total;
}
