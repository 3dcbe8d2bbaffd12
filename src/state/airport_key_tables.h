// Per-airport work on tables keyed by composite keys (airport 0x1F name):
// replace one airport's entries, keep the entries of listed airports. Plain
// functions over the tables they are given; the caller holds stateMutex when
// a table is shared.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

using FlagTable = std::unordered_map<std::string, bool>;
using TextTable = std::unordered_map<std::string, std::string>;

// Removes every entry whose key begins with the airport code followed by
// 0x1F; a key equal to the bare code or to a longer code stays.
void PurgeAirportKeys(FlagTable& table, const std::string& airport);
void PurgeAirportKeys(TextTable& table, const std::string& airport);

// Purges the airport's keys from `target`, then copies the entries of
// `source` whose airport part equals the airport (other airports ignored).
void ReplaceAirportFlags(FlagTable& target, const std::string& airport, const FlagTable& source);
void ReplaceAirportKeys(TextTable& target, const std::string& airport, const TextTable& source);

// Keeps the entries whose airport part (the whole key without 0x1F) is one of
// `airports` (exact comparison); an empty list empties the table.
void RetainAirportFlags(FlagTable& table, const std::vector<std::string>& airports);
void RetainAirportKeys(TextTable& table, const std::vector<std::string>& airports);
