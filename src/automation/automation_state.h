// The runway light automation's own state: the tick's traffic snapshot and
// the THL and REL engines' working tables. Host thread
// only: the ticks, the runway selection and nothing else touch it; what the
// worker threads or the screens need leaves through state/ under stateMutex
// (light commands, frames documents, THL display records).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "automation/rel_engine.h"
#include "automation/runway_reach.h"
#include "automation/thl_engine.h"
#include "automation/thl_recording.h"
#include "automation/thl_scene.h"
#include "automation/traffic_tracks.h"
#include "platform/host/RevaDiridPlugIn.h"
#include "state/automation_runway.h"
#include "state/traffic.h"

// The THL engine's working tables. Runway keys are key(ICAO, designator);
// hold keys ICAO "|" designator. Its tracks are in the shared track table.
struct ThlTables {
  std::vector<AutomationRunway> thlRunways;  // installed by SelectThlRelRunways
  ThlRunwaySet runwaySet;                    // prepared from thlRunways when it changed
  // Made with runwaySet, or when the parameters changed: where each
  // direction can concern an aircraft, and its runway and hold keys.
  bool reachReady = false;
  ThlEngine reachParams;
  RunwayReach reach;
  std::vector<std::string> runwayKeys;
  std::vector<std::string> holdKeys;
  std::map<std::string, ThlHold> thlHolds;        // hold key; never emptied
  std::unordered_map<std::string, bool> thlLit;   // commanded on
  std::unordered_map<std::string, std::int32_t> thlLitLength;  // feet of the last red tick
  std::unordered_map<std::string, ThlRecording> thlRecordings;
  // Runway key -> the alert its RED line told, until a decision not red.
  std::unordered_map<std::string, ThlToldAlert> thlTold;
  ThlScene scene;              // this tick's aircraft around the THL runways
  bool displayShown = false;   // thlDisplayRunways holds records
  // The tick's scratch, kept for its storage: per snapshot target its
  // track's acceleration; the targets each direction may concern.
  std::vector<double> accelerations;
  ReachPairs near;
};

// Where the last timer call's automation spent its time, in nanoseconds of
// the steady clock; read by the timer benchmark.
struct AutomationTickSplit {
  std::int64_t trafficNs = 0;  // collecting the traffic snapshot
  std::int64_t thlNs = 0;      // the THL tick without the collection
  std::int64_t relNs = 0;      // the REL tick without the collection and the lead-on evaluation
  std::int64_t leadOnNs = 0;   // the lead-on evaluation
};

struct AutomationState {
  // The tick's traffic: the THL tick collects it; the REL tick reuses it
  // whenever THL runways exist and collects it itself otherwise.
  TrafficSnapshot trafficSnapshot;
  // The THL and REL tracks of every aircraft the engines saw, one slot per
  // callsign.
  TrackTable tracks;
  ThlTables thl;
  RelTables rel;
  AutomationTickSplit split;
};

extern AutomationState automationState;  // host thread only

// Back to the start of a run: no runways, tracks, lit THLs or recordings.
// The plug-in object calls it when it is made. Host thread.
void ResetAutomationState();

// Refills automationState.trafficSnapshot from the host at `now`, leaving
// out every target whose position, speed, heading or altitude is not a
// finite number (the engines never predict on one). Host thread; takes no
// lock.
void CollectAutomationTraffic(RevaDiridPlugIn::CPlugIn& host, double now);
