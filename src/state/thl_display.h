// What the THL engine leaves for the radar screens: one record per THL
// runway of the last tick. The tick replaces the list under stateMutex; the
// screens copy it with their other light tables.
#pragma once

#include <set>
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

// The THL lights whose decision the service refused on its own, as
// composite keys of ICAO and designator: the screens mark a red THL of
// theirs as refused, not lit. Written by the light lane (changeCounter moved
// with it); a decision other than the one refused (a red of another length
// is the same red) or the service taking one clears it. Guarded by
// stateMutex.
extern std::set<std::string> refusedThlLights;

// Marks or clears the refusal of the THL light `name` ("THL-" and the
// designator) of `airport`; moves changeCounter when that changed. Caller
// holds stateMutex.
void MarkThlRefused(const std::string& airport, const std::string& name, bool refused);

// True when the screens would draw `a` and `b` differently: only red runways
// are drawn, so the rest of a record that is not red does not count. Pure.
bool ThlMarksDiffer(const std::vector<ThlRunway>& a, const std::vector<ThlRunway>& b);
