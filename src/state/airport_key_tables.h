// Per-airport work on tables keyed by composite keys (airport 0x1F name):
// replace one airport's entries, drop the entries of airports no longer
// listed. Plain functions over the tables they are given; the caller holds
// stateMutex when a table is shared.
//
// A composite key's airport part is the text before its first 0x1F (the
// whole key when it has none); "the airport's keys" are exactly those
// beginning with the code followed by 0x1F.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "state/keys.h"

using FlagTable = std::unordered_map<std::string, bool>;
using TextTable = std::unordered_map<std::string, std::string>;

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
  std::erase_if(table,
                [&](const auto& entry) { return table_detail::HasAirportPrefix(table_detail::KeyOf(entry), airport); });
}

// Purges the airport's keys from `target`, then copies the entries of
// `source` whose airport part equals the airport (other airports ignored).
template <typename Table>
void ReplaceAirportEntries(Table& target, const std::string& airport, const Table& source) {
  PurgeAirportKeys(target, airport);
  for (const auto& [key, value] : source) {
    if (SplitCompositeKey(key) == airport) target[key] = value;
  }
}
inline void ReplaceAirportFlags(FlagTable& target, const std::string& airport, const FlagTable& source) {
  ReplaceAirportEntries(target, airport, source);
}
inline void ReplaceAirportKeys(TextTable& target, const std::string& airport, const TextTable& source) {
  ReplaceAirportEntries(target, airport, source);
}

// Keeps the entries of a set or map of composite keys whose airport part is
// one of `airports` (exact comparison); an empty list empties the table.
template <typename Table>
void RetainListedAirports(Table& table, const std::vector<std::string>& airports) {
  std::erase_if(table, [&](const auto& entry) {
    return !table_detail::IsListed(airports, SplitCompositeKey(table_detail::KeyOf(entry)));
  });
}
inline void RetainAirportFlags(FlagTable& table, const std::vector<std::string>& airports) {
  RetainListedAirports(table, airports);
}
inline void RetainAirportKeys(TextTable& table, const std::vector<std::string>& airports) {
  RetainListedAirports(table, airports);
}
