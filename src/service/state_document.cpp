/*
 * Turns the shared state into JSON for the service in two ways. One builds the whole document as a
 * value and parses the prepared traffic and FTG texts into it. The other copies the parts while
 * the caller holds the lock, then writes the body from that copy without it. Both start from
 * TakeStatePushParts, so a member added there reaches both.
 */
#include "service/state_document.h"

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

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
  // With exceptions switched off, a text that is not JSON comes back as a discarded value instead
  // of throwing.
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

json BuildActiveAirportsDocument() {
  return {{"icaos", activeAirports},
          {"primary", activeAirports.empty() ? std::string() : activeAirports.front()},
          {"runways", BuildRunwaysJson()}};
}

json BuildStateDocument() {
  StatePushParts parts = TakeStatePushParts();
  AddParsedMember(parts.members, "traffic", parts.traffic);
  AddParsedMember(parts.members, "ftg", parts.ftg);
  return std::move(parts.members);
}

StatePushParts TakeStatePushParts() {
  StatePushParts parts;
  parts.members = BuildActiveAirportsDocument();
  parts.members["v"] = pluginVersion;
  parts.members["leadOffMode"] = leadOffMode.load();
  parts.members["leadAuto"] = leadAuto.load();
  parts.members["controlling"] = controllerEligible;
  parts.members["cfgRev"] = esConfig.revision;
  parts.traffic = trafficJson;
  parts.ftg = ftgStateJson;
  return parts;
}

std::string WriteStatePushBody(const StatePushParts& parts) {
  // The strict handler throws on text that is not UTF-8, so the caller has to be ready for
  // json::type_error.
  const auto write = [](const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::strict); };
  // Every member's text by name: a map orders the names as the JSON
  // library orders an object's keys.
  std::map<std::string, std::string_view, std::less<>> members;
  std::deque<std::string> written;  // keeps each text where the view points
  for (const auto& [name, value] : parts.members.items()) {
    written.push_back(write(value));
    // A deque leaves its elements in place when it grows at the end. In a vector, a reallocation
    // could leave the views of short texts dangling.
    members.emplace(name, written.back());
  }
  // Checked without building the value: the text goes out as it stands.
  const auto usable = [](const std::string& text) { return !text.empty() && json::accept(text, false); };
  // A prepared text replaces a member of the same name, as the assignment in AddParsedMember does.
  // The view points into `parts`, which must stay unchanged until the body is written.
  if (usable(parts.traffic)) members.insert_or_assign("traffic", parts.traffic);
  if (usable(parts.ftg)) members.insert_or_assign("ftg", parts.ftg);

  // Two braces, then two quotes, a colon and a comma for each member. {"v":1} reserves 2 + 1 + 1 +
  // 4 = 8 and uses 7, as the first member has no comma.
  std::size_t length = 2;
  for (const auto& [name, text] : members) length += name.size() + text.size() + 4;
  std::string body;
  body.reserve(length);
  body += '{';
  for (const auto& [name, text] : members) {
    if (body.size() > 1) body += ',';
    body += write(name);
    body += ':';
    body += text;
  }
  body += '}';
  return body;
}
