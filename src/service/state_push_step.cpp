// This scope's state for the service (active airports and runways, the
// lead-off settings, traffic, FTG state), pushed when the airports changed or
// the push period passed. The answer says whether the lighting panel hides
// this controller's stop bars and which settings its region pins.
#include <mutex>
#include <optional>
#include <string>

#include "config/settings.h"
#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/reply_readers.h"
#include "service/state_document.h"
#include "service/vacc_fetch.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"
#include "state/traffic.h"
#include "util/log.h"
#include "util/outside_json.h"

namespace {

using nlohmann::json;

// True when a push is due: the airports changed (the flag is taken either
// way) or the period passed since the last one, which is then now. Not
// before the host timer read the airports: a token loaded at the first timer
// call would otherwise go out with no airport.
bool StatePushDue(std::int64_t& lastPushAt) {
  if (!activeAirportsRead.load()) return false;
  std::int32_t periodSeconds = 5;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    periodSeconds = esConfig.statePushSec;
  }
  const std::int64_t period = periodSeconds * kNanosecondsPerSecond;
  const bool airportsMoved = airportsChanged.exchange(false);
  const bool due = airportsMoved || SteadyNanoseconds() - lastPushAt >= period;
  if (due) lastPushAt = SteadyNanoseconds();
  // The host thread builds the traffic document for this time.
  statePushDueAt.store(lastPushAt + period);
  return due;
}

// The lighting panel's word on this controller's stop bars, when the answer
// has one that differs: stored, saved by the next timer call, redrawn.
void TakeHideBars(const json& reply) {
  const std::optional<bool> word = ReadHideBars(reply);
  if (!word) return;
  const bool hide = *word;
  if (hide == hideBars.load()) return;
  hideBars.store(hide);
  settingsDirty.store(true);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    ++changeCounter;
  }
  WriteLogLine(std::string("LCP: hide stop bars ") + (hide ? "ON - no bar, no clickspot on the scope" : "OFF"));
}

// Posts the body and hands the answer to the pinned-settings fetch.
void PushState(const std::string& token, const std::string& body) {
  std::string response;
  const bool ok = HttpPost(apiHost, 443, "/api/es/state", body, response, token);
  json reply;
  bool replyIsObject = false;
  if (ok && !response.empty()) {
    reply = ParseOutsideJson(response);
    replyIsObject = reply.is_object();
    if (replyIsObject) TakeHideBars(reply);
  }
  FetchVaccSettings(token, replyIsObject, reply);
}

}  // namespace

void RunStatePushStep() {
  // Lives as long as the process, as the configuration's and the roster's
  // times do: a plug-in loaded again does not push before the period.
  static std::int64_t lastPushAt = SteadyNanoseconds() - 10 * 60 * kNanosecondsPerSecond;
  if (!StatePushDue(lastPushAt)) return;
  std::string token;
  StatePushParts parts;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    token = authToken;
    parts = TakeStatePushParts();
  }
  // Written outside the lock: the parts are this pass's own copy.
  std::string body;
  try {
    body = WriteStatePushBody(parts);
  } catch (const json::type_error& e) {
    // Text from the sector file that is not UTF-8 cannot go out; the next
    // push tries again with what is active then.
    WriteLogLine(std::string("state push not sent: ") + e.what());
    return;
  }
  if (token.empty()) return;
  PushState(token, body);
}
