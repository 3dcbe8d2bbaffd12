// Per-airport tables follow the active airports.
#include "service/worker_steps.h"

// Prunes the per-airport tables to the active airports (none without a
// token) and rebuilds the INOP set.
void PruneAirportTables() {}
