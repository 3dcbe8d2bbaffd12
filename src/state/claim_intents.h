// The controller's side of claiming: settling and expiring the optimistic
// claim pins, the automatic re-claim of wanted claims that come free (given
// up after two checks in a row that find another controller holding them),
// and removing released records from the claim list. Every operation expects
// the caller to hold stateMutex.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "state/airport_key_tables.h"

// The intent table of a kind: thlClaimIntents for "thl", relClaimIntents for
// "rel", barClaimIntents for any other kind.
FlagTable& ClaimIntentsOf(const std::string& kind);

// Drops the airport's pins that the service's answer now confirms, that are
// older than 10 s, or whose kind is unknown.
void SettleClaimIntents(const std::string& airport, double now);

// Drops every pin older than 10 s; returns their airports, each once, in the
// order met, for the caller to rebuild their ownership maps.
std::vector<std::string> ExpireClaimPins(double now);

// One automatic re-claim check of one kind ("bar", "thl", "rel") over the
// wanted claims of `intents` at `airports`: a claim found free (and not
// queued) is queued again, unless its retry time lies ahead; one held by
// another controller in this check and the previous one loses its intent.
// Uses autoReclaimPass as the check number; writes the log lines.
void ProcessAutoReclaims(const std::vector<std::string>& airports, FlagTable& intents, const std::string& kind,
                         const FlagTable& mine, const TextTable& owners);

// Removes from claimList every record of that airport, runway and kind
// (exact comparison), keeping the order of the others.
void EraseClaimRecords(const std::string& airport, const std::string& runway, const std::string& kind);
