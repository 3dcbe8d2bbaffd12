// The service worker's table work beyond the per-airport key tables of
// state/airport_key_tables.h: tables keyed by airport code kept to the
// listed airports, the INOP set rebuilt from the airport state store, and
// the active runways written for the service. Plain functions over the tables they are given;
// every caller holds stateMutex when a table is shared.
//
// A composite key's airport part is the text before its first 0x1F (the
// whole key when it has none); "the airport's keys" are exactly those
// beginning with the code followed by 0x1F.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "state/airport_key_tables.h"
#include "state/airport_store.h"
#include "state/keys.h"

// Keeps the entries of a table keyed by airport code whose key is listed
// (exact text; an empty list empties it).
template <typename Table>
void RetainListedKeys(Table& table, const std::vector<std::string>& airports) {
  std::erase_if(table,
                [&](const auto& entry) { return !table_detail::IsListed(airports, table_detail::KeyOf(entry)); });
}

// Keeps the entries of a table keyed by normalised ICAO code whose key is the
// normalised form of a listed airport.
template <typename Table>
void RetainNormalizedAirports(Table& table, const std::vector<std::string>& airports) {
  std::unordered_set<std::string> keep;
  for (const std::string& airport : airports) keep.insert(NormalizeIcao(airport));
  std::erase_if(table, [&](const auto& entry) { return !keep.count(table_detail::KeyOf(entry)); });
}

// key(airport, name) for every INOP name the airport states hold: the names
// of each airport's map, then those of its last light status. Caller holds
// stateMutex.
void CollectInopKeys(std::unordered_set<std::string>& out);

// Replaces inopKeys by CollectInopKeys when they differ, raising
// ownershipChanged. Caller holds stateMutex.
void RebuildInopKeys();

// True when `id` names a send (not 0) and the set holds it; a draft that was
// never sent (id 0) is never taken for one on its way. Pure.
inline bool ContainsSendId(const std::set<std::uint64_t>& ids, std::uint64_t id) { return id != 0 && ids.count(id) > 0; }

// The lead-on states a light status gave (key(ICAO, "LEAD-" member) -> lit)
// by key(ICAO, lead-on id). Pure.
std::unordered_map<std::string, bool> LeadOnFlags(const std::unordered_map<std::string, bool>& leadStates);

