// The parameters of the THL and REL engines. Settings write the few that
// can be set (config/), the automation reads them (automation/); the
// engines' working tables live with the automation (automation_state.h).
// Host thread only.
#pragma once

// The take-off hold light engine's parameters (metres, seconds, metres per
// second, degrees, feet). The first fifteen are also the "params" of a THL
// frames document, under these names.
struct ThlEngine {
  double thlStart = 114.0;    // threshold to the first light
  double thlLen = 457.2;      // the light row (1500 ft)
  double sideExt = 15.0;      // added to the half-width: the runway strip
  double inPosAhead = 300.0;  // runway left ahead of a lined-up departure, at least
  double armBack = 40.0;      // a lined-up departure may stand this far before the threshold
  double align = 65.0;        // heading difference of a lined-up aircraft, at most
  double vInPos = 18.00554;   // ground speed of a lined-up aircraft, at most (35 kt)
  double depClear = 762.0;    // what a departure ahead must pass (2500 ft)
  double vDep = 38.5833;      // along-runway speed of a take-off roll (75 kt)
  double rtoDecel = 0.5;      // deceleration of a rejected take-off, beyond
  double asLead = 3.5;        // a roll reaching depClear this soon holds nothing
  double horizon = 12.0;      // anticipation horizon; setting "thlHorizon" (3..30 s)
  double minDwell = 3.0;      // a red stays red this long after the last red decision
  double crossNear = 1000.0;  // cross-track distance of traffic that may be anticipated
  double lowAltAgl = 50.0;    // altitude difference to the departure, at most (ft)
  double trackExpirySec = 12.0;
  double historySec = 6.0;       // speed and altitude history window
  double otherRwyHdgTol = 20.0;  // heading tolerance against another THL runway
  double depAccelLow = 1.3;      // departure's latest clearing of a crossing zone
  double depAccelHigh = 2.8;     // departure's earliest arrival at a crossing zone
  double speedCap = 90.0;        // of the crossing-zone profiles
  double crossAccelMax = 2.5;    // crossing target: earliest arrival, upper clamp
  double crossDecelMax = 2.5;    // crossing target: lower clamp's magnitude
  double windowMargin = 2.0;     // added when crossing-zone windows are compared
  double zonePad = 40.0;         // extra half-length of a crossing zone
  friend bool operator==(const ThlEngine&, const ThlEngine&) = default;
};

// The runway entrance light engine's parameters. Four come from settings:
// relArrWin, relCantic, relDepSpd (set in knots, kept in m/s) and
// relAirborne.
struct RelEngine {
  double relArrWin = 30.0;            // arrival look-ahead, s (10..120)
  double lookAheadSec = 10.0;         // fast target entering the strip, s
  double relCantic = 3.0;             // anticipation margin, s (1..8)
  double fastSpeed = 15.43332;        // a hazard is faster than this (30 kt)
  double V_ROLLOUT = 41.15552;        // fast flag set above it (80 kt)
  double rolloutHysteresis = 5.14444;  // fast flag cleared below V_ROLLOUT minus this (10 kt)
  double V_DEPROLL = 10.28888;        // departure roll speed limit (20 kt)
  double relDepSpd = 4.115552;        // departure roll start speed, m/s (0..30 kt)
  double alignTolerance = 45.0;       // degrees
  double relAirborne = 300.0;         // above the field: airborne, ft (100..600)
  double lowHeight = 50.0;            // ft
  double approachHalfWidth = 150.0;   // m
  double entranceHalfSpan = 30.0;     // m
  double runwayEndMargin = 20.0;      // m
  double accelLimit = 2.5;            // m/s²
  double MIN_DWELL = 1.5;             // hold-down of a hazard verdict, s
  double trackExpirySec = 12.0;
  double maxFixAge = 8.0;             // s
  double marginA = 1.2;               // s
  double marginB = 1.0;               // s
  double historySec = 6.0;
  double stripMargin = 15.0;          // m
  double elevSmoothing = 0.25;
  double elevMaxJump = 1500.0;        // ft
  friend bool operator==(const RelEngine&, const RelEngine&) = default;
};
