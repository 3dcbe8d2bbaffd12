/*
 * Computes travel times in closed form and finds where two runway directions cross.
 * IntersectTracks measures both ends of B in A's frame, interpolates to zero cross distance and
 * measures that point again in B's frame. The two time functions are independent of it and of each
 * other.
 */
#include "automation/kinematics.h"

#include <algorithm>
#include <cmath>

#include "automation/runway_frames.h"

double TimeToCover(double d, double v, double a) {
  if (!(d > 0.0)) return 0.0;
  if (std::fabs(a) < 1e-6) {
    // A target that stands still never gets there; a division by the floor
    // would call it a few minutes away.
    if (!(v > 0.0)) return kNever;
    return d / std::max(v, 0.3);
  }
  // `q` is the squared speed after `d` metres. With v = 10 and a = -1, d = 32 gives 36 and so 4 s,
  // while d = 60 gives -20: it stops short.
  const double q = 2.0 * a * d + v * v;
  if (q < 0.0) return kNever;
  const double t = (std::sqrt(q) - v) / a;
  return t >= 0.0 ? t : kNever;
}

double CappedTravelTime(double d, double v, double a, double vmax) {
  if (!(d > 0.0)) return 0.0;
  const double vStart = std::max(std::min(v, vmax), 0.0);
  const double accel = std::max(a, 0.1);
  // Metres needed to reach `vmax`. From rest to 80 at 2 m/s² that is 1600, so 2000 m take 40 + 5 =
  // 45 s.
  const double dAcc = (vmax * vmax - vStart * vStart) / (2.0 * accel);
  if (dAcc >= d) return (std::sqrt(std::max(2.0 * accel * d + vStart * vStart, 0.0)) - vStart) / accel;
  return (d - dAcc) / vmax + (vmax - vStart) / accel;
}

bool IntersectTracks(const AutomationRunway& a, const AutomationRunway& b, double zonePad, RunwayCrossing& crossing) {
  const double sinAngle = std::fabs(a.ux * b.uy - a.uy * b.ux);
  if (sinAngle < 0.17) return false;
  const RunwayFrame frameA(a);
  const FramePoint p0 = frameA.Measure(b.thresholdLat, b.thresholdLon);
  const LatLon bEnd = PointAlongRunway(b, b.length);
  const FramePoint p1 = frameA.Measure(bEnd.lat, bEnd.lon);
  if (p0.cross * p1.cross > 0.0) return false;
  // Both ends on the centre line: B runs along it, which sinAngle rules out.
  if (p0.cross == p1.cross) return false;
  // Cross distances of 30 and -10 put the crossing 30/40 of the way from B's threshold to its end.
  crossing.sA = p0.along + (p1.along - p0.along) * p0.cross / (p0.cross - p1.cross);
  const LatLon point = PointAlongRunway(a, crossing.sA);
  crossing.sB = RunwayFrame(b).Measure(point.lat, point.lon).along;
  crossing.zoneA = b.halfWidth / sinAngle + 0.5 * a.halfWidth + zonePad;
  crossing.zoneB = a.halfWidth / sinAngle + 0.5 * b.halfWidth + zonePad;
  return true;
}
