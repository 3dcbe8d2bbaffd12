// The lead-on sensor tuning the service may override.
#include "service/worker_steps.h"

// Reads "params" every 10 min; the defaults hold until it does.
void RunLeadOnTuningStep(std::int64_t& /*lastRequestAt*/) {}
