// Distances, bearings and positions along polylines of the airport maps, on a
// flat earth (one degree = 111320 m before the longitude scaling), which is
// accurate over the few kilometres of an airport.
//
// Two values of pi are in use and kept apart on purpose: results must match
// the peers that compute the same figures to the last bit. Each function names
// the one it uses. Everything here is pure and thread-free, except
// CollectAirportReferencePoints and FindNearestAirport, which read the shared
// tables.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "state/records.h"

inline constexpr double kPiP1 = 3.141592653589793;
inline constexpr double kPiP2 = 3.14159265358979;
inline constexpr double kMetresPerDegree = 111320.0;

// An airport code with a point that belongs to it.
struct AirportReference {
  std::string icao;
  LatLon point;
};

// Where a point lies relative to a line (ProjectOntoLine).
struct LineProjection {
  double alongM = 0.0;             // from the first point to the foot of the perpendicular
  double crossM = 1e18;            // from the point to the nearest segment
  double lengthM = 0.0;            // total length of the line
  double segmentBearingDeg = 0.0;  // bearing of the nearest segment
  double startBearingDeg = 0.0;    // bearing of the line's first 20 m
  bool hasStartBearing = false;
  double beyondEndM = 0.0;    // how far past the last point, along the final direction
  double endLateralM = 1e18;  // off the final direction, extended
};

// Metres between two points; east scaled by cos(lat1), square root, P1.
double FlatDistanceMetres(double lat1, double lon1, double lat2, double lon2);

// Metres between two points; east scaled by cos(a.lat), hypot, P2.
double DistanceMetres(const LatLon& a, const LatLon& b);

// Sum of the segments (cos of each segment's first latitude, square root,
// P1); 0 for fewer than two points.
double LineLengthMetres(const std::vector<LatLon>& points);

// As LineLengthMetres with hypot and P2.
double RouteLengthMetres(const std::vector<LatLon>& points);

// The smaller angle between two directions in degrees, 0..180.
double AngleDifference(double a, double b);

// Compass bearing from the first point to the second, [0, 360); 0 for the
// same point. P1.
double BearingDegrees(double lat1, double lon1, double lat2, double lon2);

// The point `distance` metres along `path` (clamped to the path: a negative
// distance gives the first point, one beyond the end the last), with the
// segment's bearing in radians when `bearing` is given. False for fewer than
// two points or a path of degenerate (< 1e-9 m) segments only. P2.
bool PointAlongPath(const std::vector<LatLon>& path, double distance, LatLon& point,
                    double* bearing = nullptr);

// Along-track metres of the foot of the perpendicular from `point` to the
// nearest segment (the earlier one on a tie); -1.0 for fewer than two points,
// outputs then untouched. Optional outputs: distance to the path, the foot,
// the segment's bearing in radians. P2.
double ProjectOntoPolyline(const std::vector<LatLon>& path, const LatLon& point,
                           double* cross = nullptr, LatLon* foot = nullptr,
                           double* bearing = nullptr);

// Metres from `point` to the segment a-b; `east`/`north` get the segment's
// unit direction ((0, 0) when degenerate) when given. P2.
double DistanceToSegment(const LatLon& point, const LatLon& a, const LatLon& b,
                         double* east = nullptr, double* north = nullptr);

// Where the point lies along, across, before and beyond `line`. P1.
LineProjection ProjectOntoLine(const std::vector<LatLon>& line, double latitude, double longitude);

// True when the first point of `path` is strictly nearer to `other` (to the
// nearer of its two ends) than the last point of `path` is.
bool NearerPathEnd(const std::vector<LatLon>& path, const std::vector<LatLon>& other);

// Runway midpoints, stop-bar nodes and airport positions, in this order.
// Caller holds stateMutex.
std::vector<AirportReference> CollectAirportReferencePoints();

// The code of the nearest reference within `radiusM` (inclusive; the later
// one on a tie), empty when none. P2.
std::string NearestNamedPoint(double latitude, double longitude,
                              const std::vector<AirportReference>& references, double radiusM);

// The airport nearest to the point within 15 km, empty when none. Takes
// stateMutex; the caller must not hold it.
std::string FindNearestAirport(double latitude, double longitude);

// The points to draw: the display points when the map gives them.
const std::vector<LatLon>& EffectiveBarPoints(const StopBar& bar);
const std::vector<LatLon>& EffectiveLinePoints(const LeadOnLine& line);

// How far the bar's display points lie from its authored nodes: the mean of
// the display points minus the mean of the nodes, in degrees. (0, 0) when
// either list is empty. REL rows and lead-on lines of the bar move with it.
LatLon AlignmentOffset(const StopBar& bar);

// The distinct runways of the bars of one airport (exact code), sorted.
std::vector<std::string> ListAirportBarRunways(const std::vector<StopBar>& bars,
                                               const std::string& icao);

// Whether the drawing shows a lead-on line as on: never while it is out of
// service; while one of its bar's runways has a holder and the line's own
// evaluation is off, the service's state of the line decides; otherwise it
// is on.
bool IsLeadOnLineOn(const LeadOnLine& line, const StopBar* bar,
                    const std::unordered_map<std::string, std::string>& holders,
                    const std::unordered_map<std::string, bool>& states);
