/*
 * Converts bearings to and from direction vectors, and latitude/longitude to and from metres,
 * using one longitude scale fixed at the origin's latitude.
 */
#include "sim/local_frame.h"

#include "sim/earth.h"

double BearingOf(Vec2 direction) {
  if (direction.x == 0 && direction.y == 0) return 0;
  // x goes first so that angles run clockwise from north: (1, 0) gives 90.
  double degrees = std::atan2(direction.x, direction.y) * 180.0 / kPi;
  if (degrees < 0) degrees += 360.0;
  // A tiny negative angle plus 360 can round to exactly 360, which becomes 0.
  return degrees >= 360.0 ? degrees - 360.0 : degrees;
}

Vec2 StepOf(double bearingDeg) { return {std::sin(Radians(bearingDeg)), std::cos(Radians(bearingDeg))}; }

double TurnBetween(double fromDeg, double toDeg) {
  // fmod leaves less than a full circle, so one correction is enough: 350 to 10 gives -340, then
  // 20.
  double turn = std::fmod(toDeg - fromDeg, 360.0);
  if (turn > 180.0) turn -= 360.0;
  if (turn < -180.0) turn += 360.0;
  return turn;
}

LocalFrame::LocalFrame(double originLat, double originLon)
    : originLat_(originLat),
      originLon_(originLon),
      metresPerDegreeLon_(kMetresPerDegree * std::cos(Radians(originLat))) {}

Vec2 LocalFrame::ToLocal(double lat, double lon) const {
  return {(lon - originLon_) * metresPerDegreeLon_, (lat - originLat_) * kMetresPerDegree};
}

void LocalFrame::ToLatLon(Vec2 at, double* lat, double* lon) const {
  *lat = originLat_ + at.y / kMetresPerDegree;
  *lon = originLon_ + at.x / metresPerDegreeLon_;
}
