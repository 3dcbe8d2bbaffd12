// What a scenario holds once read (the sector, the controller, the traffic,
// the plug-in's seed files, the script), apart from the reading so the
// traffic generator can fill it in without including the reader that calls it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/ground_radar.h"
#include "sim/movement.h"
#include "sim/screens.h"
#include "sim/script.h"
#include "sim/sector.h"
#include "sim/seed_files.h"
#include "sim/track.h"

struct FlightPlanSpec {
  std::string origin;
  std::string destination;
  std::string aircraftType;
  char wake = 0;  // 0 when the plan gives none
  std::string departureRunway;
  std::string arrivalRunway;
  std::string groundState;  // before the first "groundStates" entry
};

struct GroundStateChange {
  double t = 0;  // scenario seconds
  std::string state;
};

// A flight plan change of a "flightPlan" step, from its time on.
struct FlightPlanChange {
  double t = 0;
  FlightPlanPatch patch;
};

struct TrafficSpec {
  std::string callsign;
  double appearAt = 0;
  double disappearAt = std::numeric_limits<double>::infinity();
  bool disappearGiven = false;  // else a generated departure goes when its track ends
  double reportPeriod = 0;      // seconds between position reports; 0: the scenario's timerPeriod
  bool hasFlightPlan = false;
  FlightPlanSpec flightPlan;
  std::optional<MovementSpec> movement;  // generated traffic: the track comes from it
  std::vector<TrackPoint> track;
  bool groundStatesGiven = false;  // "groundStates" given: no ground states from the movement
  // In time order; at the same time the later entry holds. "groundState"
  // steps are merged in.
  std::vector<GroundStateChange> groundStates;
  std::vector<FlightPlanChange> planChanges;  // in time order
};

struct Scenario {
  std::string file;
  std::string name;
  std::uint64_t seed = 1;  // of the generated traffic
  // Taxi networks by ICAO code, as the scenario names them (resolved files);
  // an airport not named here uses the taxinet.json beside its sector file.
  std::map<std::string, std::filesystem::path> taxiNetworks;
  double duration = 0;
  double timerPeriod = 1.0;
  double refreshPeriod = 0.5;
  ControllerState controller;  // valid only when the scenario has "controller"
  int connectionType = 0;
  Sector sector;  // active flags already set: each airport's own, then the scenario's "active"
  std::vector<SeedFile> pluginFiles;
  std::vector<SeedLink> pluginLinks;
  GroundRadarSpec groundRadar;  // a ground-radar plug-in in the host's process
  std::vector<ScreenSpec> screens;
  std::vector<TrafficSpec> traffic;
  std::vector<ScriptStep> script;  // in time order
  // What the sim did with the scenario that its writer may not expect (an
  // edge of a taxi network left out, an aircraft that waits for a clearance
  // nothing gives): printed and recorded at the start, never an error.
  std::vector<std::string> notes;
};

void ApplyFlightPlanPatch(FlightPlanSpec& plan, const FlightPlanPatch& patch);
