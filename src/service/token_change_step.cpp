// What a pass does when it sees a new token.
#include <mutex>

#include "platform/sys/clock.h"
#include "service/cached_document.h"
#include "service/poll_thread.h"
#include "service/table_operations.h"
#include "service/worker_steps.h"
#include "state/airport_store.h"
#include "state/ftg_outbox.h"
#include "state/ftg_state.h"
#include "state/shared_state.h"

void ResetOnTokenChange(const PassSnapshot& pass, AirportReads& reads, std::int64_t& ownClaimsAt) {
  RetainListedKeys(reads.holdsCache, pass.airports);
  std::uint64_t acceptedAgain = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    acceptedAgain = tokenAuth.acceptedAgain;
  }
  // The same token good again after a passing refusal: the maps a 401 put
  // into a back-off are asked for at once, as for a new token.
  if (acceptedAgain != reads.tokenAcceptedAgain) {
    reads.tokenAcceptedAgain = acceptedAgain;
    EndRefusalBackOffs(reads.holdsCache);
  }
  if (!AdoptReaderToken(reads.runwayReader, pass.token)) return;
  ReadAgainForNewToken(reads.holdsCache);
  // The runway data read with the new token is installed even when it equals
  // the old: the revisions below go with the old token.
  reads.appliedRunwayData.reset();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ClearAirportStates();
    for (AvailabilityStore* store : {&airportMapCache, &lightStatusCache, &runwayDataCache}) {
      store->notices.clear();
      store->clearedKeys.clear();
    }
    runwayDataRevisions.clear();
    runwayRevisions.clear();
    ftgRouteRunwayRevisions.clear();
    // The controller's FTG words stay: the states the poll lanes bring for
    // the new token decide those the service took, and a stop still kept
    // goes with the new token.
    // What the service took under the old token, and the notes of what it
    // held back.
    ftgWindowTables.windowAcked.clear();
    ftgWindowTables.windowRetryAt.clear();
    ftgRouteNotesIn.clear();
    runwayDataAirports.clear();
    lightStatusStamps.clear();
    // The poll lanes put back what their answers for this token hold.
    ++airportStateResets;
    WakePollThread();
  }
  ownClaimsAt = SteadyNanoseconds() - 60 * kNanosecondsPerSecond;
}
