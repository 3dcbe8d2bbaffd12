// How an aircraft of a given type moves: taxi, push-back, take-off, climb,
// approach and landing figures, in metres and seconds. Rough figures by wake
// category (light types by name), varied a little per aircraft.
#pragma once

#include <optional>
#include <string>

#include "sim/rng.h"

inline constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;

struct Performance {
  bool light = false;             // a light aircraft (wake L)
  double taxiSpeed = 0;           // straight ahead
  double taxiAccel = 0.6;
  double taxiDecel = 0.8;
  double turnLateralAccel = 1.5;  // sets the speed through a turn
  double minTurnSpeed = 5 * kMetresPerSecondPerKnot;
  double pushSpeed = 2.5 * kMetresPerSecondPerKnot;
  double pushAccel = 0.25;
  double lineUpSpeed = 9 * kMetresPerSecondPerKnot;
  double parkSpeed = 4 * kMetresPerSecondPerKnot;
  double takeoffAccel = 0;
  double rotateSpeed = 0;
  double climbSpeed = 0;          // held after lift-off
  double liftoffDelay = 3;        // seconds from rotation to lift-off
  double climbRateFtPerSecond = 0;
  double approachSpeed = 0;
  double landingDecel = 0;
  double rollOutSpeed = 60 * kMetresPerSecondPerKnot;  // braked to after touchdown, held to the exit
  double touchdownDistance = 0;   // past the landing threshold
  // The ends of the type's variety that need the most runway to land on:
  // whether an arrival can land at all is judged on these, so it does not
  // hang on the callsign that drew the figures above.
  double longestApproachSpeed = 0;
  double longestTouchdownDistance = 0;
  double reactionMin = 1.0;       // seconds from a clearance to moving
  double reactionMax = 3.0;
};

// Light piston types the wake category alone would not tell.
bool IsLightType(const std::string& type);

// `wake` 0 when the flight plan gives none. `taxiSpeedKt` overrides the taxi
// speed drawn from `rng`.
Performance PerformanceFor(const std::string& type, char wake, Rng& rng, std::optional<double> taxiSpeedKt);
