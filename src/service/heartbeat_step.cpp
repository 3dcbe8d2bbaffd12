// The claim heartbeat that keeps this scope's claims alive, and the field LVP
// state the service answers with.
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "platform/sys/clock.h"
#include "service/claim_requests.h"
#include "service/post_to_service.h"
#include "service/reply_readers.h"
#include "service/token_auth.h"
#include "service/worker_steps.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/service_text.h"

namespace {

constexpr std::int64_t kHeartbeatPeriodNs = 20'000'000'000;

// Replaces the service's field LVP states, telling the controller quietly of
// a change at an airport that is not active (an active airport's change is
// told from its map) and has no request of this scope. Caller holds
// stateMutex.
void ApplyFieldLvp(const std::map<std::string, bool>& states) {
  for (const auto& [airport, on] : states) {
    if (std::find(activeAirports.begin(), activeAirports.end(), airport) != activeAirports.end()) continue;
    if (lvpState.lvpStates.count(airport)) continue;
    const auto before = lvpState.lvpReported.find(airport);
    if (before == lvpState.lvpReported.end() || before->second == on) continue;
    generalNotice = {airport + (on ? " LVP ON" : " LVP OFF"), true};
  }
  if (lvpState.lvpReported != states) ++changeCounter;
  lvpState.lvpReported = states;
}

}  // namespace

void RunClaimHeartbeatStep(const PassSnapshot& pass, std::int64_t& heartbeatAt) {
  const std::int64_t now = SteadyNanoseconds();
  if (now - heartbeatAt < kHeartbeatPeriodNs) return;
  const std::int64_t gapMs = (now - heartbeatAt) / 1'000'000;
  heartbeatAt = now;
  // The period runs on while not eligible, so the first heartbeat after
  // becoming eligible goes out within 20 s.
  if (!pass.eligible) return;

  const AuthTicket ticket = MakeWriteTicket(pass.tokenGeneration);
  std::string response;
  int status = 0;
  const bool ok = PostToService("/api/claims/heartbeat", BuildHeartbeatBody(pass.callsign, !pass.scopedReleaseSent),
                                response, pass.token, &status);
  NoteAuthorizedResult(ticket, status, response);
  std::string result = "FAILED (" + CleanServiceText(response) + ")";
  if (ok) {
    result = "ok";
    if (const auto states = ReadFieldLvp(response)) {
      std::lock_guard<std::mutex> lock(stateMutex);
      ApplyFieldLvp(*states);
    }
  }
  char gap[32];
  std::snprintf(gap, sizeof gap, "%lld.%lld", static_cast<long long>(gapMs / 1000),
                static_cast<long long>((gapMs / 100) % 10));
  WriteLogLine("heartbeat (gap " + std::string(gap) + "s, " + std::to_string(pass.airports.size()) + " apt) -> " +
               result);
}
