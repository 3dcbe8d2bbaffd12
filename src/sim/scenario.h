// A scenario file: what the simulated host plays (the sector, the controller,
// the traffic, the plug-in's seed files, the script). LoadScenario reads and
// checks all of it before anything runs.
#pragma once

#include <string>

#include "sim/scenario_records.h"

// Reads and checks `file`. Throws InputError with the file and the place in it.
Scenario LoadScenario(const std::string& file);
