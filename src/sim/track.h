// Where an aircraft is along its scripted track at a given time. Positions are
// interpolated linearly in time; heading and ground speed come from the motion
// so that they agree with the positions the host reports.
#pragma once

#include <optional>
#include <vector>

struct TrackPoint {
  double t = 0;  // scenario seconds
  double lat = 0;
  double lon = 0;
  std::optional<double> altitudeFt;
  std::optional<double> headingDeg;     // holds from this point to the next
  std::optional<double> groundSpeedKt;  // holds from this point to the next
};

struct TrackSample {
  double lat = 0;
  double lon = 0;
  double altitudeFt = 0;
  double headingDeg = 0;  // true, 0..360
  double groundSpeedKt = 0;
};

// The aircraft on `track` (points in strictly increasing time, at least one) at
// time `t`:
// - before the first point it waits at the first point, after the last point
//   at the last one;
// - between two points it moves in a straight line at constant speed; heading
//   and ground speed are those of that motion unless the segment's starting
//   point gives them (a waiting aircraft keeps the heading of its nearest
//   movement and reports 0 kt);
// - altitude carries forward from the last point that gave one and is
//   interpolated between points; 0 before any.
TrackSample SampleTrack(const std::vector<TrackPoint>& track, double t);

// Great-circle distance in metres and initial true bearing in degrees (0..360).
double DistanceMetres(double lat1, double lon1, double lat2, double lon2);
double BearingDegrees(double lat1, double lon1, double lat2, double lon2);
