#include "sim/aircraft_performance.h"

#include <array>

namespace {

constexpr double kKt = kMetresPerSecondPerKnot;

struct Figures {
  double taxiKt;
  double takeoffAccel;
  double rotateKt;
  double climbKt;
  double climbFtPerMinute;
  double approachKt;
  double landingDecel;
  double touchdown;
};

// L: a single piston; M: a narrow-body jet; H and J: wide-bodies.
constexpr Figures kLight{13, 1.4, 55, 75, 700, 65, 1.4, 150};
constexpr Figures kMedium{19, 2.0, 145, 165, 2500, 140, 1.9, 300};
constexpr Figures kHeavy{17, 1.7, 155, 175, 2000, 145, 1.7, 350};
constexpr Figures kSuper{16, 1.6, 160, 180, 1800, 150, 1.6, 400};

// How far an aircraft's approach speed and touchdown point stray from its
// type's: knots either way, and a share of the distance either way.
constexpr double kApproachSpreadKt = 5;
constexpr double kTouchdownSpread = 0.15;

}  // namespace

bool IsLightType(const std::string& type) {
  static constexpr std::array<const char*, 12> kLightTypes = {"C150", "C152", "C172", "C182", "PA28", "P28A",
                                                              "SR20", "SR22", "DA40", "DA42", "BE36", "C208"};
  for (const char* light : kLightTypes)
    if (type == light) return true;
  return false;
}

Performance PerformanceFor(const std::string& type, char wake, Rng& rng, std::optional<double> taxiSpeedKt) {
  const Figures* f = &kMedium;
  if (wake == 'L' || (wake == 0 && IsLightType(type))) f = &kLight;
  if (wake == 'H') f = &kHeavy;
  if (wake == 'J') f = &kSuper;

  // Each aircraft a little different, as each crew is.
  Performance p;
  p.taxiSpeed = (taxiSpeedKt ? *taxiSpeedKt : f->taxiKt + rng.Uniform(-2, 2)) * kKt;
  p.takeoffAccel = f->takeoffAccel * rng.Uniform(0.9, 1.1);
  p.rotateSpeed = (f->rotateKt + rng.Uniform(-5, 5)) * kKt;
  p.climbSpeed = p.rotateSpeed + (f->climbKt - f->rotateKt) * kKt;
  p.climbRateFtPerSecond = f->climbFtPerMinute * rng.Uniform(0.9, 1.1) / 60;
  p.approachSpeed = (f->approachKt + rng.Uniform(-kApproachSpreadKt, kApproachSpreadKt)) * kKt;
  p.landingDecel = f->landingDecel * rng.Uniform(0.9, 1.1);
  p.touchdownDistance = f->touchdown * rng.Uniform(1 - kTouchdownSpread, 1 + kTouchdownSpread);
  p.longestApproachSpeed = (f->approachKt + kApproachSpreadKt) * kKt;
  p.longestTouchdownDistance = f->touchdown * (1 + kTouchdownSpread);
  if (f == &kLight) {
    p.light = true;
    p.lineUpSpeed = 7 * kKt;
    p.rollOutSpeed = 30 * kKt;
    p.reactionMax = 2.0;
  }
  return p;
}
