// The pilots who run the pilot client, and those able to follow the greens.
#include "service/worker_steps.h"

// Reads "/api/varnoke-active" every 15 s.
void RunActivePilotsStep() {}
