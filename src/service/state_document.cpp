#include "service/state_document.h"

#include <set>
#include <string>

#include "config/settings.h"
#include "state/keys.h"
#include "state/shared_state.h"
#include "util/product.h"

using nlohmann::json;

namespace {

void AddRunwayEnds(json& runways, const std::set<std::string>& keys, const char* side) {
  for (const std::string& key : keys) {
    const auto separator = key.find(kKeySeparator);
    if (separator == std::string::npos || separator == 0 || separator + 1 == key.size()) continue;
    json& airport = runways[key.substr(0, separator)];
    if (!airport.is_object()) airport = {{"arr", json::array()}, {"dep", json::array()}};
    airport[side].push_back(key.substr(separator + 1));
  }
}

// The value of a document the host thread prepared; a text that is empty or
// does not parse leaves its member out.
void AddParsedMember(json& document, const char* member, const std::string& text) {
  if (text.empty()) return;
  json value = json::parse(text, nullptr, false, false);
  if (!value.is_discarded()) document[member] = std::move(value);
}

}  // namespace

json BuildRunwaysJson() {
  json runways = json::object();
  AddRunwayEnds(runways, activeDepartureRunways, "dep");
  AddRunwayEnds(runways, activeArrivalRunways, "arr");
  return runways;
}

json BuildStateDocument() {
  json document = {{"icaos", activeAirports},
                   {"primary", activeAirports.empty() ? std::string() : activeAirports.front()},
                   {"runways", BuildRunwaysJson()},
                   {"v", pluginVersion},
                   {"leadOffMode", leadOffMode.load()},
                   {"leadAuto", leadAuto.load()},
                   {"controlling", controllerEligible},
                   {"cfgRev", esConfig.revision}};
  AddParsedMember(document, "traffic", trafficJson);
  AddParsedMember(document, "ftg", ftgStateJson);
  return document;
}
