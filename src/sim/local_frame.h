// A flat frame in metres around an airport: x east, y north. Plenty for the
// few kilometres an aircraft covers on and around an airport, and the same
// sphere as the screens' projection, so the two agree.
#pragma once

#include <cmath>

struct Vec2 {
  double x = 0;  // metres east
  double y = 0;  // metres north
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double k) { return {a.x * k, a.y * k}; }
inline double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
inline double Length(Vec2 a) { return std::hypot(a.x, a.y); }
inline double Distance(Vec2 a, Vec2 b) { return Length(b - a); }

// The true bearing (0..360) of a direction; 0 for no direction at all.
double BearingOf(Vec2 direction);
// The unit step of a true bearing.
Vec2 StepOf(double bearingDeg);
// The signed smallest turn from bearing `from` to bearing `to`, -180..180.
double TurnBetween(double fromDeg, double toDeg);

class LocalFrame {
 public:
  LocalFrame() = default;
  LocalFrame(double originLat, double originLon);

  Vec2 ToLocal(double lat, double lon) const;
  void ToLatLon(Vec2 at, double* lat, double* lon) const;

 private:
  double originLat_ = 0;
  double originLon_ = 0;
  double metresPerDegreeLon_ = 0;
};
