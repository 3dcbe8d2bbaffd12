/*
 * Edits tables whose keys start with an airport code, through three templates that serve both the
 * flag and the text tables. Replace builds on Purge; Retain works alone, by the airport part of
 * each key.
 */
#include "state/airport_key_tables.h"

#include <algorithm>

#include "state/keys.h"

namespace {

// The size test comes first because it guards the index. The separator test keeps longer codes
// apart: for "AB", the key of "ABCD" has "C" at that place.
bool HasAirportPrefix(const std::string& key, const std::string& airport) {
  return key.size() > airport.size() && key[airport.size()] == kKeySeparator &&
         key.compare(0, airport.size(), airport) == 0;
}

template <typename Table>
void Purge(Table& table, const std::string& airport) {
  std::erase_if(table, [&](const auto& entry) { return HasAirportPrefix(entry.first, airport); });
}

template <typename Table>
void Replace(Table& target, const std::string& airport, const Table& source) {
  // `source` must be a different table from `target`, or the purge would remove the entries before
  // they are copied.
  Purge(target, airport);
  for (const auto& [key, value] : source) {
    if (SplitCompositeKey(key) == airport) target[key] = value;
  }
}

template <typename Table>
void Retain(Table& table, const std::vector<std::string>& airports) {
  std::erase_if(table, [&](const auto& entry) {
    return std::find(airports.begin(), airports.end(), SplitCompositeKey(entry.first)) == airports.end();
  });
}

}  // namespace

void PurgeAirportKeys(FlagTable& table, const std::string& airport) { Purge(table, airport); }
void PurgeAirportKeys(TextTable& table, const std::string& airport) { Purge(table, airport); }

void ReplaceAirportFlags(FlagTable& target, const std::string& airport, const FlagTable& source) {
  Replace(target, airport, source);
}
void ReplaceAirportKeys(TextTable& target, const std::string& airport, const TextTable& source) {
  Replace(target, airport, source);
}

void RetainAirportFlags(FlagTable& table, const std::vector<std::string>& airports) { Retain(table, airports); }
void RetainAirportKeys(TextTable& table, const std::vector<std::string>& airports) { Retain(table, airports); }
