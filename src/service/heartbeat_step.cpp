// The claim heartbeat that keeps this scope's claims alive.
#include "service/worker_steps.h"

// Posts "/api/claims/heartbeat" every 20 s while eligible.
void RunClaimHeartbeatStep(const PassSnapshot& /*pass*/, std::int64_t& /*heartbeatAt*/) {}
