// Reading the pilot-client roster reply.
#include "service/pilot_roster.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "util/outside_json.h"

namespace {

// One list of the roster into `set`; false when an element is not a text.
bool ReadCallsignList(const nlohmann::json& reply, const char* key, std::unordered_set<std::string>& set) {
  if (!reply.is_object()) return true;
  const auto list = reply.find(key);
  if (list == reply.end() || !list->is_array()) return true;
  for (const nlohmann::json& callsign : *list) {
    // Callsigns read before the bad element stay in `set`, which is why ReadPilotRoster passes
    // sets of its own.
    if (!callsign.is_string()) return false;
    set.insert(callsign.get<std::string>());
  }
  return true;
}

}  // namespace

bool ReadPilotRoster(const std::string& body, std::unordered_set<std::string>& callsigns,
                     std::unordered_set<std::string>& ftgCapable) {
  const nlohmann::json reply = ParseOutsideJson(body);
  // Must come before the lists are read: ReadCallsignList would take a discarded value for a reply
  // that is no object and report success.
  if (reply.is_discarded()) return false;
  std::unordered_set<std::string> active;
  std::unordered_set<std::string> capable;
  if (!ReadCallsignList(reply, "callsigns", active) || !ReadCallsignList(reply, "ftgCapable", capable)) {
    return false;
  }
  // The caller's sets change only after both lists were read, so a number in "ftgCapable" also
  // leaves `callsigns` as it was.
  callsigns = std::move(active);
  ftgCapable = std::move(capable);
  return true;
}
