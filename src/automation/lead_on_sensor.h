// The lead-on traffic sensor: which aircraft a stop bar's lead-on lines are
// for. Every aircraft seen from the bar gets one label, and the subject is
// the nearest one at the bar or, when none is, the nearest one coming to it.
// Pure; any thread.
#pragma once

#include <string>
#include <vector>

#include "state/records.h"

// One aircraft as seen from one bar (built per bar by the lead-on evaluation).
struct BarTarget {
  std::string callsign;
  LatLon position;
  double headingDeg = 0.0;
  double groundSpeedKt = 0.0;
  std::string departureRunway;  // from the correlated flight plan; may be empty
  bool departingHere = false;   // the flight plan's origin is the bar's airport
  bool hasOldSample = false;    // a position at least 3 s old is known
  LatLon oldPosition;
  double oldSampleAgeSec = 0.0;
  bool hasFlightPlan = false;
};

// What the sensor and line resolution need of the bar.
struct BarSummary {
  std::string id;
  LatLon centre;      // mean of the display points when the bar has any, else of its nodes
  double face = 0.0;  // degrees: from the bar towards the side where traffic waits
  int lvp = 3;        // bit 0 holding position in normal operations, bit 1 in LVP
};

// One labelled aircraft, for LEAD.log. A value the label was decided before
// is 0.
struct SensorRow {
  std::string callsign;
  double distanceM = 0.0;
  double sideDeg = 0.0;
  double noseDeg = 0.0;
  double closingMs = 0.0;
  const char* label = "";  // one of the kLabel... texts
};

inline constexpr const char* kLabelNoFlightPlan = "no flight plan";
inline constexpr const char* kLabelRolling = "rolling";
inline constexpr const char* kLabelOutOfReach = "out of reach";
inline constexpr const char* kLabelWrongSide = "wrong side";
inline constexpr const char* kLabelAtBar = "AT-BAR";
inline constexpr const char* kLabelComing = "COMING";
inline constexpr const char* kLabelNotMoving = "not moving";
inline constexpr const char* kLabelNotClosing = "not closing";

// Closer than this to the bar's centre an aircraft stands on the bar: the
// direction to it means nothing, and it counts as on the waiting side.
inline constexpr double kOnBarM = 2.0;

// The angle between the bar's face and the bearing from its centre to `at`,
// 0 within kOnBarM of the centre. Pure.
double SideAngleDegrees(const LatLon& centre, double face, const LatLon& at);

// The index in `targets` of the subject, -1 when none. The first "AT-BAR"
// target beats every "COMING" one; among each kind the nearest wins, the
// earlier on a tie. When `rows` is given, one row per target is appended in
// target order. A target whose position is not finite is out of reach.
int ClassifyBarTraffic(const std::vector<BarTarget>& targets, const BarSummary& summary, const LeadOnTuning& tuning,
                       std::vector<SensorRow>* rows = nullptr);
