#include "service/table_operations.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "service/reply_readers.h"
#include "state/shared_state.h"

namespace {

template <typename Table>
void ReplaceAirportEntries(Table& target, const std::string& airport, const Table& source) {
  PurgeAirportKeys(target, airport);
  for (const auto& [key, value] : source) {
    if (SplitCompositeKey(key) == airport) target[key] = value;
  }
}

// The airport part of a claim pin key (kind 0x1F ICAO 0x1F runway).
std::string PinAirport(const std::string& key) {
  const std::size_t first = key.find(kKeySeparator);
  if (first == std::string::npos) return "";
  const std::size_t second = key.find(kKeySeparator, first + 1);
  return key.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

}  // namespace

void ReplaceAirportFlags(std::unordered_map<std::string, bool>& target, const std::string& airport,
                         const std::unordered_map<std::string, bool>& source) {
  ReplaceAirportEntries(target, airport, source);
}

void ReplaceAirportKeys(std::unordered_map<std::string, std::string>& target, const std::string& airport,
                        const std::unordered_map<std::string, std::string>& source) {
  ReplaceAirportEntries(target, airport, source);
}

void RetainAirportFlags(std::unordered_map<std::string, bool>& table, const std::vector<std::string>& airports) {
  RetainListedAirports(table, airports);
}

void RetainAirportKeys(std::unordered_map<std::string, std::string>& table,
                       const std::vector<std::string>& airports) {
  RetainListedAirports(table, airports);
}

void PruneAirportStates(const std::vector<std::string>& airports) {
  RetainListedKeys(airportStates.airports, airports);
  std::erase_if(airportStates.claimPins, [&](const auto& pin) {
    return !table_detail::IsListed(airports, PinAirport(pin.first));
  });
}

void ClearClaimIndex() {
  airportStates.claimIndex.clear();
  airportStates.claimAirportNames.clear();
}

std::vector<std::string> ListClaimIndexAirports() {
  std::vector<std::string> airports;
  for (const auto& entry : airportStates.claimIndex) {
    const auto name = airportStates.claimAirportNames.find(entry.first);
    airports.push_back(name != airportStates.claimAirportNames.end() ? name->second : entry.first);
  }
  std::sort(airports.begin(), airports.end());
  return airports;
}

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

std::vector<std::string> ListStateAirports() {
  std::vector<std::string> airports;
  for (const auto& entry : airportStates.airports) airports.push_back(NormalizeIcao(entry.first));
  std::sort(airports.begin(), airports.end());
  airports.erase(std::unique(airports.begin(), airports.end()), airports.end());
  return airports;
}

std::string RunwaysJson() {
  nlohmann::json runways = nlohmann::json::object();
  AddRunwayKeys(runways, activeDepartureRunways, "dep");
  AddRunwayKeys(runways, activeArrivalRunways, "arr");
  return runways.dump();
}
