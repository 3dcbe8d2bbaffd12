// The configuration the service sends to the plug-in.
#include "service/worker_steps.h"

// Replaces esConfig from "/api/es/config" every 5 min.
void RunConfigurationStep() {}
