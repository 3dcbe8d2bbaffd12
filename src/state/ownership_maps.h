// The six per-kind claim maps every other part reads (barClaims,
// barClaimOwners, thlClaims, thlClaimOwners, relClaims, relClaimOwners),
// rebuilt one airport at a time from the airport state store with the claim
// pins laid over it. Every operation expects the caller to hold stateMutex,
// except ApplyClaimsFromPoll, which takes it itself.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/airport_key_tables.h"
#include "state/airport_store.h"

// Replaces the airport's entries of the six maps: the store's record (none:
// empty), the airport's pins over it (a bar pin also shows `callsign` as the
// holder of a wanted claim), and with `claimsRevoked` every claim shown as
// not this controller's. True when the airport's THL or REL entries changed;
// bar changes are not reported.
bool RebuildOwnershipMaps(const std::string& airport, const std::string& callsign, FlagTable& barMap,
                          TextTable& barOwners, FlagTable& thlMap, TextTable& thlOwners, FlagTable& relMap,
                          TextTable& relOwners, bool claimsRevoked);

// The entries of `flags` whose airport part is the airport, ordered.
std::map<std::string, bool> SelectAirportFlags(const std::string& airport, const FlagTable& flags);

// Rebuilds the airport's maps for this controller (myCallsign, tokenAuth's
// claimsRevoked); raises ownershipChanged when THL or REL entries changed and
// moves changeCounter when anything shown changed.
void RefreshAirportOwnership(const std::string& airport);

// RefreshAirportOwnership for every active airport and every airport found in
// the six maps, so airports without record or pins are emptied.
void RefreshAllOwnership();

// Adds the airport part of every key of the map to `airports`.
void CollectKeyAirports(std::set<std::string>& airports, const FlagTable& map);
void CollectKeyAirports(std::set<std::string>& airports, const TextTable& map);

// Applies the "claims" object of a poll answer as the airport's ownership
// document, then settles its pins and rebuilds its maps; logs the gained and
// lost bar claims after releasing the lock, unless `logChanges` is false (the
// answer was applied and logged before, and is only put back). Takes
// stateMutex itself; the caller must not hold it.
void ApplyClaimsFromPoll(const std::string& airport, const nlohmann::json& answer, double now,
                         bool logChanges = true);

// The log lines of applied changes: "claim GAINED: EDDF/25C" for each gained
// key, then "claim LOST: ..." for each lost one. Pure.
std::vector<std::string> DescribeClaimChanges(const ClaimChanges& changes);
