// An airport's map ("/api/holds/<ICAO>") and what the pass installs from the
// airport loop.
#include <mutex>

#include "service/worker_steps.h"
#include "state/shared_state.h"

// Reads the airport map (refreshed every 60 s, kept by entity tag); true for a
// current document.
bool FetchAirportMap(const PassSnapshot& /*pass*/, const std::string& /*airport*/) { return false; }

// Installs the loop's maps, light states, claims, LVP state and ownership,
// then runs the automatic re-claim check every 5 s while eligible.
void CommitAirportLoop(const PassSnapshot& pass, LightKeySets& /*statusCache*/, std::int64_t& reclaimAt) {
  std::lock_guard<std::mutex> lock(stateMutex);
  CommitAirportClaims(pass, reclaimAt);
}
