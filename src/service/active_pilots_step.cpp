// The pilots who run the pilot client, and those able to follow the greens.
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/pilot_roster.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"

namespace {

constexpr std::int64_t kRosterPeriod = 15 * kNanosecondsPerSecond;

// One list of the roster into `set`; false when an element is not a text.
bool ReadCallsignList(const nlohmann::json& reply, const char* key, std::unordered_set<std::string>& set) {
  if (!reply.is_object()) return true;
  const auto list = reply.find(key);
  if (list == reply.end() || !list->is_array()) return true;
  for (const nlohmann::json& callsign : *list) {
    if (!callsign.is_string()) return false;
    set.insert(callsign.get<std::string>());
  }
  return true;
}

}  // namespace

bool ReadPilotRoster(const std::string& body, std::unordered_set<std::string>& callsigns,
                     std::unordered_set<std::string>& ftgCapable) {
  const nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
  if (reply.is_discarded()) return false;
  std::unordered_set<std::string> active;
  std::unordered_set<std::string> capable;
  if (!ReadCallsignList(reply, "callsigns", active) || !ReadCallsignList(reply, "ftgCapable", capable)) {
    return false;
  }
  callsigns = std::move(active);
  ftgCapable = std::move(capable);
  return true;
}

void RunActivePilotsStep() {
  // Lives as long as the process; 0 until the first request.
  static std::int64_t lastAttempt = 0;
  const std::int64_t now = SteadyNanoseconds();
  if (lastAttempt != 0 && now - lastAttempt < kRosterPeriod) return;
  lastAttempt = now;
  std::string body;
  if (!HttpGet(apiHost, 443, "/api/varnoke-active", body, "")) return;
  std::unordered_set<std::string> active;
  std::unordered_set<std::string> capable;
  if (!ReadPilotRoster(body, active, capable)) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  pilotClientCallsigns = std::move(active);
  ftgCapableCallsigns = std::move(capable);
}
