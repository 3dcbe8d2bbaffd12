/*
 * Keeps, per request path, the time before which it is not asked for again. The guarded GET checks
 * that table, sends the request, then books the answer, which starts, replaces or clears the
 * path's wait.
 */
#include "service/server_waits.h"

#include <algorithm>

#include "platform/http/https_client.h"
#include "state/shared_state.h"
#include "util/log.h"

bool ServerWaitOver(const ServerWaits& waits, const std::string& path, double now) {
  const auto it = waits.until.find(path);
  return it == waits.until.end() || now >= it->second;
}

bool AsksToWait(int status, int retryAfterSeconds) {
  return (status == 429 || status == 503) && retryAfterSeconds >= 1;
}

void NoteServerAnswer(ServerWaits& waits, const std::string& path, int status, int retryAfterSeconds, double now,
                      int capSeconds) {
  // Waits that are over go on every answer, whatever its path, so paths no longer asked for do not
  // pile up.
  std::erase_if(waits.until, [now](const auto& entry) { return now >= entry.second; });
  if (!AsksToWait(status, retryAfterSeconds)) {
    waits.until.erase(path);
    return;
  }
  // With the default cap of 300, a Retry-After of 3600 books now + 300.
  const int seconds = std::min(retryAfterSeconds, capSeconds);
  waits.until[path] = now + seconds;
  WriteLogLine("service busy (" + std::to_string(status) + "): " + path + " asked again in " +
               std::to_string(seconds) + " s");
}

bool GetUnlessAskedToWait(ServerWaits& waits, const std::string& path, const std::string& token,
                          std::string& body, int* status) {
  body.clear();
  if (status) *status = 0;
  if (!ServerWaitOver(waits, path, NowSeconds())) return false;
  int answered = 0;
  int retryAfter = 0;
  const bool ok =
      HttpGetWithHeaders(apiHost, 443, path, body, token, "", &answered, nullptr, nullptr, &retryAfter);
  // The clock is read again so that the wait counts from the end of the GET.
  NoteServerAnswer(waits, path, answered, retryAfter, NowSeconds());
  if (status) *status = answered;
  return ok;
}
