/*
 * Groups the flat sets of active runway keys into one JSON object per airport, departures before
 * arrivals.
 */
#include "service/runways_json.h"

#include <set>
#include <string>

#include "state/shared_state.h"

namespace {

void AddRunways(nlohmann::json& document, const std::set<std::string>& keys, const char* member) {
  for (const std::string& key : keys) {
    const std::size_t separator = key.find('\x1F');
    if (separator == std::string::npos || separator == 0 || separator + 1 == key.size()) continue;
    nlohmann::json& airport = document[key.substr(0, separator)];
    // The lookup has just created an unseen airport as null. Both arrays are set up together, so
    // an airport with departures only still carries an empty "arr".
    if (airport.is_null()) airport = {{"dep", nlohmann::json::array()}, {"arr", nlohmann::json::array()}};
    airport[member].push_back(key.substr(separator + 1));
  }
}

}  // namespace

nlohmann::json BuildRunwaysDocument() {
  nlohmann::json document = nlohmann::json::object();
  AddRunways(document, activeDepartureRunways, "dep");
  AddRunways(document, activeArrivalRunways, "arr");
  return document;
}
