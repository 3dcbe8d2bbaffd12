// The pilots who run the pilot client, and those able to follow the greens.
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/sys/clock.h"
#include "service/pilot_roster.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

constexpr std::int64_t kRosterPeriod = 15 * kNanosecondsPerSecond;
const std::string kRosterPath = "/api/varnoke-active";

}  // namespace

void RunActivePilotsStep(ServerWaits& waits, StepDueTimes& due) {
  // Lives as long as the process; 0 until the first request.
  static std::int64_t lastAttempt = 0;
  const std::int64_t now = SteadyNanoseconds();
  if (lastAttempt != 0 && now - lastAttempt < kRosterPeriod) {
    due.Note(lastAttempt + kRosterPeriod);
    return;
  }
  if (!ServerWaitOver(waits, kRosterPath, NowSeconds())) return;
  lastAttempt = now;
  due.Note(lastAttempt + kRosterPeriod);
  std::string body;
  if (!GetUnlessAskedToWait(waits, kRosterPath, "", body)) return;
  std::unordered_set<std::string> active;
  std::unordered_set<std::string> capable;
  if (!ReadPilotRoster(body, active, capable)) return;
  // Logged at the first read and whenever the lists change, like the
  // configuration's revisions, so a log shows what the roster was.
  static bool readOnce = false;
  const std::string line = "pilot roster: " + std::to_string(active.size()) + " callsigns, " +
                           std::to_string(capable.size()) + " able to follow the greens";
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    changed = !readOnce || active != pilotClientCallsigns || capable != ftgCapableCallsigns;
    readOnce = true;
    if (changed) ++pilotRosterRevision;
    pilotClientCallsigns = std::move(active);
    ftgCapableCallsigns = std::move(capable);
  }
  if (changed) WriteLogLine(line);
}
