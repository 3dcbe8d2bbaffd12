// The per-timer-call copy of the host's traffic that the automation reads
// instead of asking the host again. Host thread only.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "state/records.h"

struct TrafficTarget {
  std::string callsign;
  LatLon position;
  double altitudeFt = 0.0;
  double groundSpeedKt = 0.0;
  double headingDeg = 0.0;
  double sampledAt = 0.0;     // NowSeconds of the collection
  double receivedTime = 0.0;  // the host's age of the position report
  std::string origin;
  std::string aircraftType;
};

struct TrafficSnapshot {
  std::vector<TrafficTarget> targets;
  std::set<std::string> departingCallsigns;  // ground state exactly "DEPA"
  std::map<std::string, std::string> arrivalRunwayByCallsign;
  std::map<std::string, std::string> departureRunwayByCallsign;
  std::set<std::string> callsignsWithPlan;
};
