/*
 * Asks the service for its version and publishes the text for other threads; a request that fails
 * or is held back leaves versionKnown untouched, so the caller can ask again.
 */
#include "service/version_check.h"

#include <mutex>
#include <string>

#include "service/reply_readers.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/service_text.h"

void CheckServiceVersion(bool& versionKnown, ServerWaits& waits) {
  std::string body;
  if (!GetUnlessAskedToWait(waits, "/api/version?platform=revadirid", "", body)) return;
  // Asked once per worker thread, whatever the answer holds.
  versionKnown = true;
  std::string version;
  std::string problem;
  if (!ReadVersionAnswer(body, version, problem)) {
    WriteLogLine("version check: " + problem + " - ignored");
    return;
  }
  if (!version.empty()) {
    std::lock_guard<std::mutex> lock(stateMutex);
    serverVersion = CleanServiceText(version, 32);  // shown in the chat
  }
  // Raised after the text is stored, and also when the version is empty.
  serverVersionKnown.store(true);
}
