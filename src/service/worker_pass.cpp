#include "service/worker_pass.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/answer_watch.h"
#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "service/cached_document.h"
#include "service/light_sender.h"
#include "service/reply_caps.h"
#include "service/sign_in_prompt.h"
#include "service/token_auth.h"
#include "service/version_check.h"
#include "service/worker_steps.h"
#include "service/worker_wake.h"
#include "state/traffic.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// A step that throws is logged and the pass goes on with the next one.
template <typename Step>
void RunStep(const char* name, Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    WriteLogLine(std::string("service worker: ") + name + " failed: " + e.what());
  } catch (...) {
    WriteLogLine(std::string("service worker: ") + name + " failed");
  }
}

// Notes for the next plan when the reads that keep their own times are due:
// the airport maps (when the pass read them) and runway data through their
// caches, the FTG reads, the waits the service asked for, and the token
// gate's next probe.
void NoteReadsDue(const PassSnapshot& pass, bool airportsRead, WorkerLocals& w) {
  if (airportsRead) {
    for (const std::string& airport : pass.airports) {
      const auto map = w.airports.holdsCache.find(airport);
      if (map != w.airports.holdsCache.end()) w.due.NoteSeconds(NextReadAt(map->second));
      const auto chase = w.airports.revisionChases.find(airport);
      if (chase != w.airports.revisionChases.end()) w.due.NoteSeconds(chase->second.nextForceAt);
    }
  }
  for (const auto& [airport, entry] : w.airports.runwayReader.runwayCache) w.due.NoteSeconds(NextReadAt(entry));
  for (const auto& [path, until] : w.airports.serverWaits.until) w.due.NoteSeconds(until);
  NoteFtgReadsDue(w.ftgNetworks, w.due);
  if (pass.token.empty()) return;
  std::lock_guard<std::mutex> lock(stateMutex);
  if (tokenAuth.tokenGeneration == pass.tokenGeneration) w.due.NoteSeconds(GateOpensAt(tokenAuth, NowSeconds()));
}

}  // namespace

WorkerLocals StartWorkerLocals() {
  const std::int64_t now = SteadyNanoseconds();
  WorkerLocals locals;
  locals.leadOnTuningAt = now - 11 * 60 * kNanosecondsPerSecond;
  locals.heartbeatAt = now - 60 * kNanosecondsPerSecond;
  locals.ownClaimsAt = now - 60 * kNanosecondsPerSecond;
  locals.reclaimAt = now;
  return locals;
}

void RunServicePass(WorkerLocals& w) {
  const std::int64_t began = SteadyNanoseconds();
  w.due = StepDueTimes{};
  // Answers are small unless a step says otherwise.
  const HttpReplyCapScope smallAnswers(kSmallReplyCap);
  // Before the airports: version, tuning, sign-in, configuration, pushes.
  if (!w.versionKnown) RunStep("version check", [&] { CheckServiceVersion(w.versionKnown, w.airports.serverWaits); });
  RunStep("lead-on tuning", [&] { RunLeadOnTuningStep(w.leadOnTuningAt); });
  RunStep("device link start", [] { StartDeviceLinkStep(); });
  if (deviceLinkStartTick.load() != 0) RunStep("device link poll", [] { PollDeviceLinkStep(); });
  RunStep("configuration", [&] { RunConfigurationStep(w.due); });
  RunStep("state push", [] { RunStatePushStep(); });
  RunStep("panel pairing", [] { RunPanelPairingStep(); });
  RunStep("ground-map upload", [] { RunGroundMapUploadStep(); });
  RunStep("active pilots", [&] {
    const HttpReplyCapScope roster(kStatusReplyCap);
    RunActivePilotsStep(w.airports.serverWaits, w.due);
  });

  // The pass's view of the shared state and the work it takes.
  PassSnapshot pass;
  RunStep("snapshot", [&] { pass = TakePassSnapshot(); });
  RunStep("token change", [&] { ResetOnTokenChange(pass, w.airports, w.ownClaimsAt); });
  const bool hasToken = !pass.token.empty();
  const bool hasAirports = !pass.airports.empty();

  // The taken work goes out with the token; without one only the
  // controller's own work asks for it. The light work (lead-on status, light
  // commands, lead-off switches) is the light lane's: it went out as it was
  // queued, and what waited for a token leaves now.
  HandOverLightWork();
  if (hasToken) {
    RunStep("release all claims", [&] { ReleaseAllClaimsStep(pass, w.ownClaimsAt); });
    RunStep("claim requests", [&] { SendClaimRequests(pass); });
    RunStep("LVP declarations", [&] { SendLvpDeclarations(pass); });
    RunStep("THL frames", [&] { SendThlFrames(pass); });
  } else if (!pass.claimRequests.empty()) {
    RaiseSignInPrompt();
  }

  // The airports: status, maps and claims read, then installed.
  bool reached = false;
  AirportPass airportPass;
  if (hasToken && hasAirports) {
    RunStep("airport loop", [&] {
      const HttpReplyCapScope maps(kAirportLoopReplyCap);
      reached = RunAirportLoop(pass, w.airports, airportPass);
    });
    RunStep("airport commit", [&] { CommitAirportLoop(pass, w.airports, airportPass, w.reclaimAt); });
  } else {
    w.airports.installed.valid = false;
    RunStep("airport maps cleared", [&] { ClearAirportMaps(pass); });
  }
  // Tables pruned to other airports than those installed are installed
  // again by the next pass.
  RunStep("airport table pruning", [&] {
    if (PruneAirportTables() != w.airports.installed.airports) w.airports.installed.valid = false;
  });
  RunStep("own claims", [&] {  // without a token: emptied
    const HttpReplyCapScope claims(kStatusReplyCap);
    RunOwnClaimsStep(pass, w.ownClaimsAt, w.airports.serverWaits);
  });
  RunStep("runway data", [&] { RunRunwayDataStep(w.airports); });
  if (hasToken) RunStep("claim heartbeat", [&] { RunClaimHeartbeatStep(pass, w.heartbeatAt); });
  RunStep("follow-the-greens", [&] {
    const HttpReplyCapScope ftg(kFtgReplyCap);
    RunFtgSteps(pass, w.ftgState, w.ftgNetworks, w.ftgOperationWaits);
  });

  // The airports are read at every pass, unless the token was refused.
  const bool airportsRead = hasToken && hasAirports && !TokenRefusedFor(pass.tokenGeneration);
  RunStep("due times", [&] { NoteReadsDue(pass, airportsRead, w); });

  // Whether the service was reached decides the connection notices.
  reached = PassReachedService(reached, pass.legacyAirports.size(), pass.airports.size(), pollReachable.load());
  reached = HeardDuringPass(ReadHttpAnswerWatch(), began, reached, w.connection.lastPassReached);
  RunStep("connection watch", [&] { FinishPassConnection(w.connection, hasToken, hasAirports, reached); });

  // While the service is not reached, the passes count towards the
  // reminder and each may find it back: they keep the cadence.
  w.workEveryPass = !w.versionKnown || deviceLinkStartTick.load() != 0 ||
                    (airportsRead && !pass.legacyAirports.empty()) || !w.connection.lastPassReached;
  RunStep("pass inputs", [&] { NotePassInputs(pass); });
}

std::int64_t PlanNextPass(const WorkerLocals& w, std::int64_t now, std::int64_t cadence) {
  if (w.workEveryPass) return cadence;
  const std::int64_t push = statePushDueAt.load();
  std::int64_t reclaim = w.reclaimAt + kReclaimPeriodNs;
  if (push >= reclaim && push <= reclaim + kReclaimWaitNs) reclaim = push;
  std::vector<std::int64_t> due = {w.leadOnTuningAt + 10 * 60 * kNanosecondsPerSecond,
                                   w.heartbeatAt + 20 * kNanosecondsPerSecond,
                                   w.ownClaimsAt + 25 * kNanosecondsPerSecond, reclaim, push != 0 ? push : now};
  due.insert(due.end(), w.due.at.begin(), w.due.at.end());
  // A time already passed belongs to a step its condition held back (no
  // token, not eligible): a change of those inputs asks for a pass.
  std::int64_t first = now + kIdlePassLongestNs;
  for (const std::int64_t at : due) {
    if (at > now) first = std::min(first, at);
  }
  // Steps due soon after the first share its pass, each at most
  // kPassShareNs late, about the time between two busy passes.
  std::int64_t next = first;
  for (const std::int64_t at : due) {
    if (at > next && at <= first + kPassShareNs) next = at;
  }
  // A kept stop goes the moment the service lets it (a microsecond past the
  // end of its wait, which is in NowSeconds), waiting for no other step.
  if (const std::optional<double> kept = NextKeptFtgOpAt(w.ftgOperationWaits)) {
    next = std::min(next, static_cast<std::int64_t>(std::ceil(*kept * kNanosecondsPerSecond)) + 1000);
  }
  return std::max(next, cadence);
}
