// What a pass does when it sees a new token.
#include <mutex>
#include <string>

#include "platform/sys/clock.h"
#include "service/worker_steps.h"
#include "state/airport_store.h"
#include "state/availability.h"
#include "state/shared_state.h"

namespace {

// The token the previous pass of this worker thread worked with; a thread
// starts with none, so its first token counts as new.
thread_local std::string passToken;

}  // namespace

// Empties the old token's per-airport data (airport states, availability
// stores, runway revisions, light-status stamps) when the pass's token
// differs from the previous pass's, and makes the own-claims read due.
void ResetOnTokenChange(const PassSnapshot& pass, std::int64_t& ownClaimsAt) {
  if (pass.token == passToken) return;
  passToken = pass.token;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    lightStatusStamps.clear();
    runwayDataRevisions.clear();
    runwayRevisions.clear();
    ClearAirportStates();
    for (AvailabilityStore* store : {&airportMapCache, &lightStatusCache, &runwayDataCache}) {
      RetainListedKeysInStore(*store, {});
    }
  }
  ownClaimsAt = SteadyNanoseconds() - 60'000'000'000;
}
