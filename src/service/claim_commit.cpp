// The claims part of a pass's commit: the claim pins settled or expired, the
// claim tables kept to the active airports, and the automatic re-claim check.
#include <algorithm>

#include "platform/sys/clock.h"
#include "service/worker_steps.h"
#include "state/airport_store.h"
#include "state/claim_intents.h"
#include "state/keys.h"
#include "state/light_commands.h"
#include "state/ownership_maps.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

struct ClaimKind {
  const char* name;
  FlagTable& mine;
  TextTable& owners;
  FlagTable& intents;
  const char* madeElsewhere;
};

// One automatic re-claim check over the three kinds, in the order bar, THL,
// REL. Claims made elsewhere (another scope of this controller) become
// intents of this scope first. Caller holds stateMutex.
void CheckAutoReclaims(const std::vector<std::string>& airports) {
  ++autoReclaimPass;
  const ClaimKind kinds[] = {
      {"bar", barClaims, barClaimOwners, barClaimIntents, "runway claim made elsewhere, kept by this scope: "},
      {"thl", thlClaims, thlClaimOwners, thlClaimIntents, "THL claim made elsewhere, kept by this scope: "},
      {"rel", relClaims, relClaimOwners, relClaimIntents, "REL claim made elsewhere, kept by this scope: "},
  };
  for (const ClaimKind& kind : kinds) {
    for (const std::string& key : CollectNewlyFlaggedNames(kind.mine, kind.intents)) {
      WriteLogLine(kind.madeElsewhere + KeyForDisplay(key));
    }
    ProcessAutoReclaims(airports, kind.intents, kind.name, kind.mine, kind.owners);
  }
}

}  // namespace

void CommitAirportClaims(const PassSnapshot& pass, double now) {
  for (const std::string& airport : ExpireClaimPins(now)) RefreshAirportOwnership(airport);
  for (const std::string& airport : pass.legacyAirports) {
    SettleClaimIntents(airport, now);
    RefreshAirportOwnership(airport);
  }
}

void RunAutoReclaimCheck(const PassSnapshot& pass, std::int64_t& reclaimAt) {
  // The 5 s period runs on whether or not the check may run. Never sooner:
  // a claim seen held by another on two checks in a row loses its intent.
  const std::int64_t steadyNow = SteadyNanoseconds();
  if (steadyNow - reclaimAt < kReclaimPeriodNs) return;
  reclaimAt = steadyNow;
  if (pass.eligible && !tokenAuth.claimsRevoked) CheckAutoReclaims(pass.airports);
}
