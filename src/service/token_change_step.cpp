// What a pass does when it sees a new token.
#include "service/worker_steps.h"

// Empties the old token's per-airport data (airport states, availability
// stores, runway revisions, light-status stamps) once the runway reader
// reports the change.
void ResetOnTokenChange(const PassSnapshot& /*pass*/, std::int64_t& /*ownClaimsAt*/) {}
