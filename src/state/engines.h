// Parameter blocks and working containers of the THL and REL engines.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// The take-off hold light engine: its parameters (metres, seconds, metres per
// second) followed by its working containers.
struct ThlEngine {
  double thlStart = 114.0;
  double thlLen = 457.2;
  double sideExt = 15.0;
  double inPosAhead = 300.0;
  double armBack = 40.0;
  double align = 65.0;
  double vInPos = 18.00554;  // 35 kt
  double depClear = 762.0;
  double vDep = 38.5833;  // 75 kt
  double rtoDecel = 0.5;
  double asLead = 3.5;
  double horizon = 12.0;  // anticipation horizon, seconds ("thlHorizon")
  double minDwell = 3.0;
  double trackExpiry = 12.0;
  double trackWindow = 6.0;
  double crossNear = 1000.0;
  double lowAltAgl = 50.0;
  double p18 = 25.0;
  double p19 = 20.0;
  double p20 = 1.3;
  double p21 = 2.8;
  double p22 = 90.0;
  double p23 = 2.5;
  double p24 = 2.5;
  double p25 = 2.0;
  double p26 = 40.0;
};

// The runway entrance light engine's parameters; its working containers come
// with the engine.
struct RelEngine {
  double arrivalWindow = 30.0;  // "relArrWin", seconds
  double p2 = 10.0;
  double anticipatedSeparation = 3.0;  // "relCantic"
  double p4 = 15.43332;                // 30 kt
  double fastSpeed = 41.15552;         // 80 kt
  double fastHysteresis = 5.14444;     // 10 kt
  double p7 = 10.28888;                // 20 kt
  double departureSpeed = 4.115552;    // "relDepSpd", 8 kt
  double p9 = 45.0;
  double airborneFeet = 300.0;  // "relAirborne"
  double p11 = 50.0;
  double p12 = 150.0;
  double p13 = 30.0;
  double p14 = 20.0;
  double p15 = 2.5;
  double p16 = 1.5;
  double trackExpiry = 12.0;
  double p18 = 8.0;
  double p19 = 1.2;
  double p20 = 1.0;
  double trackWindow = 6.0;
  double p22 = 15.0;
  double p23 = 0.25;
  double p24 = 1500.0;
};
