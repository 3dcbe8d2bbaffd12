// The lead-on row judge: keeps a lead-on line lit under the aircraft still on
// it when its stop bar comes back on, follows that aircraft along the line,
// switches the lights behind it off (the cut) and puts the line out once it
// left. While the line is lit for a clearance the judge remembers who it saw
// on it ("armed"); when the bar is back it holds the line for them ("held").
// The lead-on evaluation owns one row per line and calls the judge once per
// line and tick. Pure; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "state/records.h"

// The judge's tuning, metres, seconds and knots.
struct LeadOnResolverParams {
  double captureM = 15.0;        // sideways capture around a line without a positive "corr"
  double minCaptureM = 5.0;      // least capture of a line with a positive "corr"
  double headingTolDeg = 110.0;  // heading against the nearest segment's bearing
  double maxTaxiKt = 60.0;       // faster aircraft are ignored
  double pastEndM = 60.0;        // how far past the end an aircraft still counts
  double keepBehindM = 30.0;     // lights kept lit behind the rearmost tracked aircraft
  double idleOutSec = 120.0;     // a held row without sightings, or without movement, goes out
  double trackKeepSec = 20.0;    // a tracked aircraft not seen for longer is dropped
  double moveStepM = 10.0;       // progress along the line that counts as moving
  double s1M = -1.0;             // first block's length; below 0 derived from the line
  double s2M = -1.0;             // usable end; below 0 (or not shorter than the line) its length
  double nobodySec = 30.0;       // a held row nobody took goes out this long after bar back
  double sightingKeepSec = 12.0; // sightings while armed are remembered this long
  double unconfirmedSec = 15.0;  // a row held on sightings only waits this long for a fix
};

// One aircraft on a row.
struct TrackedAircraft {
  double along = 0.0;       // metres along the line
  double lastSeen = 0.0;    // NowSeconds
  double movedAlong = 0.0;  // along at the last counted movement
  double lastMoved = 0.0;
  bool fromBar = false;     // the leader at bar back, or seen before the mark
};

// What a row remembers between ticks.
struct LeadOnRowSets {
  bool pastFirstBlock = false;
  bool crossedEnd = false;
  double barBackTime = 0.0;
  double lastFixTime = 0.0;
  std::map<std::string, TrackedAircraft> tracked;    // callsign ->
  std::map<std::string, TrackedAircraft> sightings;  // seen while armed
  bool sightingOnly = false;  // held on remembered sightings only
  bool armed = false;
};

// One row of the lead-on evaluation.
struct LeadOnRowMemory {
  LeadOnRowSets sets;
  bool held = false;              // the row keeps the line lit
  bool out = false;               // the row went out at its last judgement
  std::uint64_t fingerprint = 0;  // of the polyline it was judged on
};

struct RowVerdict {
  bool keep = false;  // the aircraft passed the first block
  bool out = false;
  std::string reason;
};

// One radar target as the judge sees it.
struct LeadOnTrafficSample {
  std::string callsign;
  LatLon position;
  double headingDeg = 0.0;
  double groundSpeedKt = 0.0;
};

// The judgement of one tick. `arm`: the line is lit for a clearance now.
void JudgeLeadOnRow(RowVerdict& verdict, LeadOnRowSets& sets, bool& held, const std::vector<LatLon>& polyline,
                    const std::vector<LeadOnTrafficSample>& samples, double corr, double now, bool arm,
                    const LeadOnResolverParams& params);

// While lit for a clearance: remembers every aircraft on the line.
void ArmLeadOnRow(LeadOnRowSets& sets, const std::vector<LatLon>& polyline,
                  const std::vector<LeadOnTrafficSample>& samples, double corr, double now,
                  const LeadOnResolverParams& params);

// The first tick after the bar came back: tracks who is (or was just) on it.
void TrackArmedLeadOnRow(LeadOnRowSets& sets, const std::vector<LatLon>& polyline,
                         const std::vector<LeadOnTrafficSample>& samples, double corr, double now,
                         const LeadOnResolverParams& params);

// Every tick while held: follows the aircraft and decides whether the row
// goes out.
RowVerdict JudgeLitLeadOnRow(LeadOnRowSets& sets, const std::vector<LatLon>& polyline,
                             const std::vector<LeadOnTrafficSample>& samples, double corr, double now,
                             const LeadOnResolverParams& params);

// The cut: how many of `lights`, from the first, lie behind the traffic
// (projected onto `polyline`) and go off. Only for a held row.
int MeasureLineTraffic(const LeadOnRowSets& sets, const std::vector<LatLon>& polyline,
                       const std::vector<LatLon>& lights, const LeadOnResolverParams& params);

// True when an aircraft is on the line (never for fewer than two points).
bool FindSlowTrafficOnLine(const std::vector<LatLon>& polyline, const std::vector<LeadOnTrafficSample>& samples,
                           double corr, const LeadOnResolverParams& params);

// The smallest along of the tracked aircraft; -1 when none.
double MinimumOverEntries(const LeadOnRowSets& sets);

// The end of the first block for a line of that length: -1 when it has none.
double ClampLeadOnWindow(double length, const LeadOnResolverParams& params);

// The sideways capture around a line with that "corr".
double CaptureDistance(double corr, const LeadOnResolverParams& params);
