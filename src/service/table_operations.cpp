/*
 * Derives tables under composite airport and name keys: the INOP set gathered from the airport
 * states, and lead-on flags whose keys lose their prefix. The INOP set is replaced only when it
 * differs, so ownershipChanged is not raised for an unchanged one.
 */
#include "service/table_operations.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "service/reply_readers.h"
#include "state/shared_state.h"

void CollectInopKeys(std::unordered_set<std::string>& out) {
  out.clear();
  for (const auto& [airport, state] : airportStates.airports) {
    for (const std::string& name : state.knownInopNames) out.insert(MakeCompositeKey(airport, name));
    for (const std::string& name : state.inopNames) out.insert(MakeCompositeKey(airport, name));
  }
}

void RebuildInopKeys() {
  std::unordered_set<std::string> collected;
  CollectInopKeys(collected);
  if (collected == inopKeys) return;
  inopKeys = std::move(collected);
  ownershipChanged.store(true);
}

std::unordered_map<std::string, bool> LeadOnFlags(const std::unordered_map<std::string, bool>& leadStates) {
  constexpr std::size_t kLeadPrefixLength = 5;  // "LEAD-"
  std::unordered_map<std::string, bool> flags;
  for (const auto& [key, lit] : leadStates) {
    const KeyParts parts = SplitItemKey(key);
    // The prefix is cut by length alone: LEAD-A1 becomes A1, and an item shorter than five
    // characters makes substr throw.
    flags[MakeCompositeKey(parts.airport, parts.item.substr(kLeadPrefixLength))] = lit;
  }
  return flags;
}

