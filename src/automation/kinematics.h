// Times to cover a distance and the crossing of two runway directions, as
// the THL and REL engines judge traffic. Pure.
#pragma once

#include "state/automation_runway.h"

// "Never": a time or distance at or above kNever counts as none.
inline constexpr double kNever = 1e18;
inline constexpr double kNoneAbove = 1e17;

// Seconds to cover `d` metres from speed `v` (m/s) under constant
// acceleration `a` (m/s²); kNever when the target stops first, or stands
// still without accelerating. Below 0.3 m/s a moving target counts as 0.3.
double TimeToCover(double d, double v, double a);

// Seconds to cover `d` metres from speed `v`, accelerating at max(a, 0.1)
// until `vmax`, then at `vmax`.
double CappedTravelTime(double d, double v, double a, double vmax);

// Where two directions cross: the crossing's distance along each from its
// threshold and the half-length of each that the other's traffic occupies.
struct RunwayCrossing {
  double sA = 0.0;
  double sB = 0.0;
  double zoneA = 0.0;
  double zoneB = 0.0;
};

// False when A and B are within about ten degrees of parallel or B's
// segment lies wholly on one side of A's extended centre line (A's own
// extent is not tested).
bool IntersectTracks(const AutomationRunway& a, const AutomationRunway& b, double zonePad, RunwayCrossing& crossing);
