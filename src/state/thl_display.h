// What the THL engine leaves for the radar screens: one record per THL
// runway of the last tick. The tick replaces the list under stateMutex; the
// screens copy it with their other light tables.
#pragma once

#include <string>
#include <vector>

#include "state/automation_runway.h"
#include "state/records.h"

struct ThlRunway {
  AutomationRunway runway;
  bool red = false;
  bool anticipated = false;
  std::string armed;   // the lined-up departure
  std::string hazard;  // the aircraft that makes the runway unsafe
  double hazardDistance = 0.0;  // metres along the runway; 0 when the hazard is not lined up
  bool armedKnown = false;      // armedPosition holds the departure's last position
  bool hazardKnown = false;
  LatLon armedPosition;
  LatLon hazardPosition;
  friend bool operator==(const ThlRunway&, const ThlRunway&) = default;
};

// Guarded by stateMutex; written by the THL tick (host thread), read by the
// screens' copies.
extern std::vector<ThlRunway> thlDisplayRunways;

// True when the screens would draw `a` and `b` differently: only red runways
// are drawn, so the rest of a record that is not red does not count. Pure.
bool ThlMarksDiffer(const std::vector<ThlRunway>& a, const std::vector<ThlRunway>& b);
