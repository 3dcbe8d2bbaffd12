// Runway data of the airports with claim state.
#include "service/worker_steps.h"

// Loads "/api/runways/<ICAO>" per airport and applies the set when it changed.
void RunRunwayDataStep() {}
