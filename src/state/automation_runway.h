// One runway direction as the THL and REL engines see it: a flat local frame
// at the direction's threshold. A plain record, copied freely; the automation
// builds it (automation/runway_frames.h) and the scope draws from it.
#pragma once

#include <string>

struct AutomationRunway {
  std::string designator;  // as written in the runway's name, e.g. "09L"
  std::string airport;     // ICAO code, as the runway data gives it
  double thresholdLat = 0.0;  // degrees: the frame's origin
  double thresholdLon = 0.0;
  double ux = 1.0;  // unit direction: east component
  double uy = 0.0;  // unit direction: north component
  double length = 0.0;      // metres, threshold to far end, never below 1
  double halfWidth = 25.0;  // metres
  double bearing = 0.0;     // true degrees, [0, 360)
  double displacedThreshold = 0.0;  // metres
  friend bool operator==(const AutomationRunway&, const AutomationRunway&) = default;
};
