// Generated traffic: gives every aircraft of a scenario that has a
// "movement" its track, its ground states and its end, from its route over
// the airport (movement_planner.h), its motion along it (ground_motion.h)
// and the clearances, ground-state and flight-plan steps of the script.
// Everything is worked out once, before the run: the same scenario and seed
// give the same tracks.
#pragma once

#include "sim/scenario_records.h"

// Fills in the generated aircraft of `scenario` (after its script has been
// read) and merges the "groundState" and "flightPlan" steps into every
// aircraft's timeline. Throws InputError naming the place.
void GenerateTraffic(Scenario& scenario);
