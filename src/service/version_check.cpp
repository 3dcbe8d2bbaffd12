#include "service/version_check.h"

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "state/shared_state.h"
#include "util/log.h"
#include "util/outside_json.h"
#include "util/service_text.h"

void CheckServiceVersion(bool& versionKnown, ServerWaits& waits) {
  std::string body;
  if (!GetUnlessAskedToWait(waits, "/api/version?platform=revadirid", "", body)) return;
  // Asked once per worker thread, whatever the answer holds.
  versionKnown = true;
  const nlohmann::json reply = ParseOutsideJson(body);
  if (!reply.is_object()) {
    WriteLogLine("version check: the answer is not a JSON object - ignored");
    return;
  }
  std::string version;
  if (auto member = reply.find("version"); member != reply.end()) {
    if (!member->is_string()) {
      WriteLogLine("version check: \"version\" is not a text - ignored");
      return;
    }
    version = member->get<std::string>();
  }
  if (!version.empty()) {
    std::lock_guard<std::mutex> lock(stateMutex);
    serverVersion = CleanServiceText(version, 32);  // shown in the chat
  }
  serverVersionKnown.store(true);
}
