// The service worker's table work: one airport's entries replaced in a
// composite-key table, the entries of airports no longer served dropped,
// parts of the airport state store listed or cleared, and the active runways
// written for the service. Plain functions over the tables they are given;
// every caller holds stateMutex when a table is shared.
//
// A composite key's airport part is the text before its first 0x1F (the
// whole key when it has none); "the airport's keys" are exactly those
// beginning with the code followed by 0x1F.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "state/keys.h"

namespace table_detail {
// The key of a set element or of a map entry.
inline const std::string& KeyOf(const std::string& key) { return key; }
template <typename Value>
const std::string& KeyOf(const std::pair<const std::string, Value>& entry) {
  return entry.first;
}
inline bool HasAirportPrefix(std::string_view key, std::string_view airport) {
  return key.size() > airport.size() && key[airport.size()] == kKeySeparator && key.starts_with(airport);
}
inline bool IsListed(const std::vector<std::string>& airports, std::string_view airport) {
  for (const std::string& listed : airports) {
    if (listed == airport) return true;
  }
  return false;
}
}  // namespace table_detail

// Removes every entry of `table` (a set or map of composite keys) whose key
// begins with the airport code and 0x1F; the bare code and longer codes stay.
template <typename Table>
void PurgeAirportKeys(Table& table, const std::string& airport) {
  std::erase_if(table, [&](const auto& entry) { return table_detail::HasAirportPrefix(table_detail::KeyOf(entry), airport); });
}

// The airport's keys of `target` replaced by the source's entries of that
// airport (exact airport part); other airports stay as they were.
void ReplaceAirportFlags(std::unordered_map<std::string, bool>& target, const std::string& airport,
                         const std::unordered_map<std::string, bool>& source);
void ReplaceAirportKeys(std::unordered_map<std::string, std::string>& target, const std::string& airport,
                        const std::unordered_map<std::string, std::string>& source);

// Keeps the entries of a set or map of composite keys whose airport part is
// listed.
template <typename Table>
void RetainListedAirports(Table& table, const std::vector<std::string>& airports) {
  std::erase_if(table, [&](const auto& entry) {
    return !table_detail::IsListed(airports, SplitCompositeKey(table_detail::KeyOf(entry)));
  });
}
void RetainAirportFlags(std::unordered_map<std::string, bool>& table, const std::vector<std::string>& airports);
void RetainAirportKeys(std::unordered_map<std::string, std::string>& table,
                       const std::vector<std::string>& airports);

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

// airportStates keeps the states of listed airports and the claim pins whose
// airport (between the pin key's first and second 0x1F) is listed. Caller
// holds stateMutex.
void PruneAirportStates(const std::vector<std::string>& airports);

// Empties the claim index of airportStates (states and pins stay). Caller
// holds stateMutex.
void ClearClaimIndex();

// The claim index's airports, each under the code last given for it, sorted.
// Caller holds stateMutex.
std::vector<std::string> ListClaimIndexAirports();

// key(airport, name) for every INOP name the airport states hold: the names
// of each airport's map, then those of its last light status. Caller holds
// stateMutex.
void CollectInopKeys(std::unordered_set<std::string>& out);

// Replaces inopKeys by CollectInopKeys when they differ, raising
// ownershipChanged. Caller holds stateMutex.
void RebuildInopKeys();

// The airports of airportStates, normalised, sorted, each once. Caller holds
// stateMutex.
std::vector<std::string> ListStateAirports();

// {"<ICAO>": {"dep": [...], "arr": [...]}} of the active runways, compact.
// Caller holds stateMutex.
std::string RunwaysJson();
