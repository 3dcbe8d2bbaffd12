/*
 * Converts between positions and pixels in three steps: degrees to metres from the centre, a turn
 * by the map's rotation, then metres to pixels with y pointing down. PixelToPosition takes the
 * same steps backwards, so a change to one direction needs its mirror in the other.
 */
#include "sim/projection.h"

#include <cmath>

#include "sim/earth.h"

namespace {

// Taken at the centre's latitude for the whole map; at 60 degrees a degree of longitude is half as
// long as at the equator.
double MetresPerDegreeLon(const Projection& p) { return kMetresPerDegree * std::cos(Radians(p.centreLat)); }

}  // namespace

PixelPoint PositionToPixelExact(const Projection& p, double lat, double lon) {
  const double east = (lon - p.centreLon) * MetresPerDegreeLon(p);
  const double north = (lat - p.centreLat) * kMetresPerDegree;
  const double r = Radians(p.rotationDeg);
  // Turn the map so that bearing `rotation` points up.
  const double right = east * std::cos(r) - north * std::sin(r);
  // With rotation 90, a point 250 m east gets right 0 and up 250: east points up.
  const double up = east * std::sin(r) + north * std::cos(r);
  return {p.width / 2.0 + right / p.metresPerPixel, p.height / 2.0 - up / p.metresPerPixel};
}

POINT PositionToPixel(const Projection& p, double lat, double lon) {
  const PixelPoint exact = PositionToPixelExact(p, lat, lon);
  return POINT{static_cast<LONG>(std::lround(exact.x)), static_cast<LONG>(std::lround(exact.y))};
}

void PixelToPosition(const Projection& p, POINT pixel, double* lat, double* lon) {
  const double right = (pixel.x - p.width / 2.0) * p.metresPerPixel;
  const double up = (p.height / 2.0 - pixel.y) * p.metresPerPixel;
  const double r = Radians(p.rotationDeg);
  const double east = right * std::cos(r) + up * std::sin(r);
  const double north = -right * std::sin(r) + up * std::cos(r);
  if (lat) *lat = p.centreLat + north / kMetresPerDegree;
  if (lon) *lon = p.centreLon + east / MetresPerDegreeLon(p);
}

PixelPoint BearingOnScreen(const Projection& p, double bearingDeg) {
  const double a = Radians(bearingDeg - p.rotationDeg);
  return {std::sin(a), -std::cos(a)};
}
