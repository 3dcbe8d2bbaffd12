/*
 * Copies the shared state for one worker pass and takes two queues under a single hold of
 * stateMutex, then lists the airports without a poll lane once the lock is released.
 */
#include "service/pass_snapshot.h"

#include <mutex>

#include "service/poll_thread.h"
#include "state/shared_state.h"

PassSnapshot TakePassSnapshot() {
  PassSnapshot pass;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    pass.token = authToken;
    pass.tokenGeneration = tokenAuth.tokenGeneration;
    pass.tokenRefused = tokenAuth.authState == 2;
    pass.callsign = controllerCallsign;
    pass.facility = controllerFacility;
    pass.eligible = controllerEligible;
    pass.airports = activeAirports;
    // Swapping with the new snapshot's empty queue empties the outbox, so no later pass takes the
    // same requests.
    pass.claimRequests.swap(claimOutbox);
    pass.thlJobs.swap(thlFramesOutbox);
    pass.ownClaimsForgotten = ownClaimsForgotten;
    pass.ownCallsign = myCallsign;
    pass.laneAirports = pollLaneAirports;
  }
  for (const std::string& airport : pass.airports) {
    if (!pass.laneAirports.count(airport)) pass.legacyAirports.push_back(airport);
  }
  return pass;
}
