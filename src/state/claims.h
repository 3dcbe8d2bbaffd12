// This controller's runway claims as the bars and the host timer need them.
// Caller holds stateMutex for every operation.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "state/records.h"

// True when one of the bar's runways (key(airport, runway)) is claimed by
// this controller in `claims` (barClaims).
bool IsBarRunwayMine(const StopBar& bar, const std::unordered_map<std::string, bool>& claims);

// This controller's claims (callsign equal to myCallsign ignoring case, or
// either empty) at airports no longer in activeAirports, in claimList order:
// the claims the controller may have forgotten about.
std::vector<ClaimEntry> ListMyClaims();

// Forgets every claim intent with its automatic re-claim bookkeeping and
// request numbers, so nothing re-claims what the controller gave up. Caller
// holds stateMutex.
void ClearClaimIntents();

// Giving up every runway claim (".vrn releaseall", the lost connection): the
// intents and the queued claims go (releases stay), the bar claims and the
// claim list stop counting as this controller's at once; the THL and REL
// claim maps wait for the service's answer. Moves ownClaimsForgotten, so the
// worker also drops the claims it had already taken. Caller holds
// stateMutex.
void ForgetOwnClaims();

// The clean-up after the service rejected the token: every intent, automatic
// re-claim entry, queued claim (releases stay; ownClaimsForgotten moves),
// pin, the claim list and the automatic re-light schedule go; the ownership
// maps are rebuilt (showing every claim as ended while claimsRevoked is set)
// and ownershipChanged is raised.
void DropAllClaims();
