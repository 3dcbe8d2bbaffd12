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
    pass.callsign = controllerCallsign;
    pass.facility = controllerFacility;
    pass.eligible = controllerEligible;
    pass.airports = activeAirports;
    // Without a token the commands stay queued; the pass's flush asks for
    // the sign-in when one of them is the controller's.
    if (!pass.token.empty()) pass.lightCommands.swap(lightCommandOutbox);
    pass.claimRequests.swap(claimOutbox);
    pass.leadOnStatusPosts.swap(lightStatusOutbox);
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
