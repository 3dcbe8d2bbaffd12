/*
 * Decides which runway claims count as this controller's and withdraws them, either when the
 * controller gives them up or when the service rejects the token. Both paths clear the intents and
 * the queued claims, then part ways: one marks the bar claims false in place, the other has the
 * ownership maps rebuilt. Nothing here locks; the shared state is changed under the caller's
 * stateMutex.
 */
#include "state/claims.h"

#include <algorithm>

#include "state/keys.h"
#include "state/ownership_maps.h"
#include "state/shared_state.h"
#include "util/text.h"

bool IsBarRunwayMine(const StopBar& bar, const std::unordered_map<std::string, bool>& claims) {
  // A runway without an entry counts like one marked false, and a bar without runways gives false.
  return std::any_of(bar.runways.begin(), bar.runways.end(), [&](const std::string& runway) {
    const auto it = claims.find(MakeCompositeKey(bar.airport, runway));
    return it != claims.end() && it->second;
  });
}

std::vector<ClaimEntry> ListMyClaims() {
  const std::string me = UpperAscii(myCallsign);
  std::vector<ClaimEntry> mine;
  for (const ClaimEntry& claim : claimList) {
    if (std::find(activeAirports.begin(), activeAirports.end(), claim.icao) != activeAirports.end()) continue;
    if (me.empty() || claim.callsign.empty() || UpperAscii(claim.callsign) == me) mine.push_back(claim);
  }
  return mine;
}

void ClearClaimIntents() {
  barClaimIntents.clear();
  thlClaimIntents.clear();
  relClaimIntents.clear();
  autoReclaimKeys.clear();
  claimRequestSeq.clear();
  autoReclaimState.clear();
}

namespace {

// Claims still waiting to go out were asked for before the controller gave
// everything up; releases may still go.
void DropQueuedClaims() {
  claimOutbox.erase(std::remove_if(claimOutbox.begin(), claimOutbox.end(),
                                   [](const ClaimRequest& r) { return r.op == "claim"; }),
                    claimOutbox.end());
  ++ownClaimsForgotten;
}

}  // namespace

void ForgetOwnClaims() {
  ClearClaimIntents();
  DropQueuedClaims();
  // The keys stay and only their values turn false, so IsBarRunwayMine denies them at once.
  for (auto& entry : barClaims) entry.second = false;
  claimList.clear();
  ++changeCounter;
}

void DropAllClaims() {
  ClearClaimIntents();
  DropQueuedClaims();
  airportStates.claimPins.clear();
  claimList.clear();
  autoRelightDue.clear();
  // With claimsRevoked set every claim now shows as not this controller's.
  RefreshAllOwnership();
  ownershipChanged.store(true);
  ++changeCounter;
}
