// A scenario file: what the simulated host plays (the sector, the controller,
// the traffic, the plug-in's seed files, the script). LoadScenario reads and
// checks all of it before anything runs.
#pragma once

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "sim/ground_radar.h"
#include "sim/screens.h"
#include "sim/script.h"
#include "sim/sector.h"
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

struct TrafficSpec {
  std::string callsign;
  double appearAt = 0;
  double disappearAt = std::numeric_limits<double>::infinity();
  bool hasFlightPlan = false;
  FlightPlanSpec flightPlan;
  std::vector<TrackPoint> track;
  std::vector<GroundStateChange> groundStates;  // in time order
};

// A file the sim writes into the plug-in folder before loading the plug-in.
struct SeedFile {
  std::string name;  // relative to the plug-in folder
  std::string bytes;
};

struct Scenario {
  std::string file;
  std::string name;
  double duration = 0;
  double timerPeriod = 1.0;
  double refreshPeriod = 0.5;
  ControllerState controller;  // valid only when the scenario has "controller"
  int connectionType = 0;
  Sector sector;  // active flags already set: each airport's own, then the scenario's "active"
  std::vector<SeedFile> pluginFiles;
  GroundRadarSpec groundRadar;  // a ground-radar plug-in in the host's process
  std::vector<ScreenSpec> screens;
  std::vector<TrafficSpec> traffic;
  std::vector<ScriptStep> script;  // in time order
};

// Reads and checks `file`. Throws InputError with the file and the place in it.
Scenario LoadScenario(const std::string& file);
