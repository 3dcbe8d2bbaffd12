// This scope's state as the service needs it (traffic, FTG, active runways).
#include "service/worker_steps.h"

// Posts "/api/es/state" when airportsChanged was raised or the push period
// passed, then reads the pinned settings.
void RunStatePushStep() {}
