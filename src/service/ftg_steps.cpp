// Follow-the-greens as the worker drives it.
#include "service/worker_steps.h"

// The queued FTG operations, the taxi networks, the standard routes and the
// FTG state of airports without a poll lane.
void RunFtgSteps(const PassSnapshot& /*pass*/) {}
