#include "service/poll_thread.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/http/async_lane.h"
#include "platform/http/completion_hook.h"
#include "platform/sys/system.h"
#include "service/poll_planning.h"
#include "service/poll_status.h"
#include "service/token_auth.h"
#include "service/wake_wait.h"
#include "state/airport_store.h"
#include "state/ftg_state.h"
#include "state/keys.h"
#include "state/ownership_maps.h"
#include "state/served_lights.h"
#include "state/shared_state.h"
#include "util/host_guard.h"
#include "util/log.h"

std::set<std::string> pollLaneAirports;
std::atomic<std::uint64_t> pollCycleCount{0};
std::uint64_t airportStateResets = 0;

namespace {

constexpr double kLongestWait = 30.0;
constexpr double kGatedRetry = 0.25;

// A lane and its asynchronous HTTPS handle; a dropped lane stays until its
// last request has ended.
struct LaneSlot {
  explicit LaneSlot(const std::string& airport) : lane(airport) {}
  PollLane lane;
  AsyncHttpLane async;
  // The lane has brought an answer with a revision. Until then the worker
  // keeps reading the airport, so no pass installs its map without a status.
  bool answered = false;
  // tokenGen of the lane when its held document's claims were applied; 0
  // when they were not (an answer of an older token).
  std::int32_t claimsTokenGen = 0;
};
using Lanes = std::vector<std::unique_ptr<LaneSlot>>;

void WakeFromCompletion(void*) { WakePollThread(); }

// Cancels every request of the lane still waiting for its completion.
void CancelLaneRequests(LaneSlot& slot) {
  for (const auto& [id, tag] : slot.lane.tags) CancelAsyncRequest(slot.async, static_cast<int>(id), nullptr);
}

// What the thread keeps between cycles.
struct PollThreadState {
  Lanes lanes;
  std::string lastToken;
  std::set<std::string> lastOwned;
  std::uint32_t lastWakeCount = 0;
  std::uint64_t seenStateResets = 0;
};

// What one cycle copies under stateMutex.
struct CycleCopy {
  double now = 0.0;
  std::string token;
  std::uint32_t generation = 0;
  std::vector<std::string> airports;
  std::uint64_t stateResets = 0;
};

CycleCopy CopyCycleState() {
  CycleCopy copy;
  copy.now = NowSeconds();
  std::lock_guard<std::mutex> lock(stateMutex);
  copy.token = authToken;
  copy.generation = tokenAuth.tokenGeneration;
  copy.airports = activeAirports;
  copy.stateResets = airportStateResets;
  return copy;
}

// The token changed: every active lane starts over without revision and
// back-off; the airports' claims are read anew.
void RestartLanesForToken(Lanes& lanes) {
  for (const auto& slot : lanes) {
    if (!slot->lane.active) continue;
    if (ResetPollLane(slot->lane)) CancelLaneRequests(*slot);
    slot->lane.healthy = false;
    std::lock_guard<std::mutex> lock(stateMutex);
    GetAirportState(slot->lane.airport).claimsReadDue = true;
  }
}

// Drops the lanes whose airport is no longer chosen and adds lanes for newly
// chosen airports.
void ChooseLanes(Lanes& lanes, const std::vector<std::string>& airports) {
  std::vector<std::string> current;
  for (const auto& slot : lanes) {
    if (slot->lane.active) current.push_back(slot->lane.airport);
  }
  const std::vector<std::string> chosen = ChoosePollLanes(airports, current, kMaxPollLanes);
  for (const auto& slot : lanes) {
    PollLane& lane = slot->lane;
    if (!lane.active || std::find(chosen.begin(), chosen.end(), lane.airport) != chosen.end()) continue;
    lane.active = false;
    ++lane.subscriptionGen;
    if (lane.inFlight) CancelLaneRequests(*slot);
    std::lock_guard<std::mutex> lock(stateMutex);
    WithdrawHeldStatus(lane.airport);
  }
  for (const std::string& airport : chosen) {
    if (std::find(current.begin(), current.end(), airport) == current.end()) {
      lanes.push_back(std::make_unique<LaneSlot>(airport));
    }
  }
}

// A lane that failed: its airport has no fresh status, says so, and its
// claims are read again. Caller holds stateMutex.
void MarkLaneFailed(const std::string& airport, double now) {
  WithdrawHeldStatus(airport);
  lightStatusStamps.erase(NormalizeIcao(airport));
  PostAirportNotice(lightStatusCache, airport, "unavailable, new routes and automatic ON paused", false, now, 5.0);
  GetAirportState(airport).claimsReadDue = true;
}

// An airport whose map was reloaded under a held answer gets that answer
// again, before a newer one is judged: the newer one then meets the bars the
// held answer showed on this map, so a switch made elsewhere meanwhile is
// told, not taken for the first fill of a new map.
void ApplyHeldAnswerToReloadedMap(PollLane& lane, double now) {
  if (!lane.hasDocument) return;
  std::uint64_t stamp = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (const AirportState* state = FindAirportState(lane.airport)) stamp = state->mapFingerprint;
  }
  if (static_cast<std::int64_t>(stamp) != lane.appliedMapStamp) ApplyPollStatus(lane, now);
}

// Books and applies every completion the lane's requests left.
void TakeLaneCompletions(LaneSlot& slot, double now) {
  PollLane& lane = slot.lane;
  std::vector<AsyncCompletion> completions;
  TakeCompletions(slot.async, completions);
  for (const AsyncCompletion& c : completions) {
    const auto tagIt = lane.tags.find(static_cast<std::uint64_t>(c.id));
    if (tagIt == lane.tags.end()) continue;
    const RequestTag tag = tagIt->second;
    lane.tags.erase(tagIt);

    bool tokenCurrent = true;
    const auto ticketIt = lane.tickets.find(static_cast<std::uint64_t>(c.id));
    if (ticketIt != lane.tickets.end()) {
      const AuthTicket ticket = ticketIt->second;
      lane.tickets.erase(ticketIt);
      // Lanes the gate held back are planned after the completions, in this
      // same cycle.
      std::lock_guard<std::mutex> lock(stateMutex);
      RecordAuthorizedResult(tokenAuth, ticket, c.status, now, false);
      tokenCurrent = ticket.generation == tokenAuth.tokenGeneration;
    }

    const PollResult r = RecordPollOutcome(lane, tag, c, now);
    const bool superseded = r.text == "subscription" || r.text == "token" || r.text == "stale";
    if (!c.closing && !superseded) lane.reachable = c.ok != 0 || c.status != 0;
    if (!superseded) lane.healthy = r.kind == 0;

    if (r.kind == 0) {
      if (lane.active) ApplyHeldAnswerToReloadedMap(lane, now);
      lane.document = r.body;
      lane.documentReadAt = lane.startedAt;
      lane.hasDocument = true;
      if (!lane.active) continue;
      if (!HasTypedLightMembers(lane)) {
        // Refused whole, claims included; the next poll asks for the whole
        // state again after a back-off step.
        lane.document = nlohmann::json();
        lane.hasDocument = false;
        lane.healthy = false;
        lane.rev = -1;
        SchedulePollRetry(lane, now);
        WriteLogLine("es poll " + lane.airport + ": answer refused (a light member is not true or false)");
        std::lock_guard<std::mutex> lock(stateMutex);
        MarkLaneFailed(lane.airport, now);
        continue;
      }
      slot.answered = true;
      {
        std::lock_guard<std::mutex> lock(stateMutex);
        pollLaneAirports.insert(lane.airport);
      }
      ApplyPollStatus(lane, now);
      // An answer without a status says nothing of the lights.
      if (const auto status = lane.document.find("status"); status != lane.document.end() && status->is_object()) {
        std::lock_guard<std::mutex> lock(stateMutex);
        NoteServedAutomationLights(lane.airport, *status, lane.documentReadAt, now);
      }
      slot.claimsTokenGen = 0;
      if (tokenCurrent) {
        ApplyClaimsFromPoll(lane.airport, lane.document, now);
        slot.claimsTokenGen = lane.tokenGen;
      } else {
        std::lock_guard<std::mutex> lock(stateMutex);
        GetAirportState(lane.airport).claimsReadDue = true;
      }
      ApplyPolledFtgState(lane);
    } else if (r.kind == 2) {
      lane.hasDocument = false;
      {
        std::lock_guard<std::mutex> lock(stateMutex);
        WithdrawHeldStatus(lane.airport);
      }
      if (!r.quiet) {
        WriteLogLine("es poll " + lane.airport + ": no combined lane on this server (" + r.text +
                     ") - legacy reads for 10 min");
      }
    } else if (!c.closing && !superseded && lane.active && !(c.status == 429 && c.retryAfter >= 1)) {
      lane.hasDocument = false;
      std::lock_guard<std::mutex> lock(stateMutex);
      MarkLaneFailed(lane.airport, now);
    }
  }
}

// Starts, or plans the next look at, every active lane; returns the time by
// which the thread must look again.
double PlanLanes(Lanes& lanes, const CycleCopy& copy) {
  const double now = copy.now;
  double deadline = now + kLongestWait;
  for (const auto& slot : lanes) {
    PollLane& lane = slot->lane;
    if (!lane.active) continue;
    LanePlan plan;
    AuthTicket ticket;
    bool gated = false;
    double opensAt = now;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      // Only asking first: a probe ticket is taken only for a request that
      // starts now.
      if (lane.inFlight || IsRequestAdmitted(tokenAuth, now, copy.generation)) {
        plan = PlanLanePoll(lane, now);
        if (plan.kind == 0) ticket = BeginAuthorizedRequest(tokenAuth, now, copy.generation);
      } else {
        gated = true;
        opensAt = GateOpensAt(tokenAuth, now);
      }
    }
    if (gated) {
      lane.healthy = false;
      deadline = std::min(deadline, std::max(now + kGatedRetry, opensAt));
      continue;
    }
    if (plan.kind != 0) {
      if (plan.kind == 1 && lane.inFlight && now >= lane.startedAt + kPollWatchdog) {
        for (const auto& [id, tag] : lane.tags) {
          if (tag.seq == lane.currentTag.seq) CancelAsyncRequest(slot->async, static_cast<int>(id), nullptr);
        }
      }
      deadline = std::min(deadline, plan.at);
      continue;
    }
    const int id = StartAsyncGet(slot->async, apiHost, 443, plan.path, copy.token, plan.timeout);
    if (id != 0) {
      lane.tags[static_cast<std::uint64_t>(id)] = plan.tag;
      lane.tickets[static_cast<std::uint64_t>(id)] = ticket;
      deadline = std::min(deadline, now + kPollWatchdog);
      continue;
    }
    RecordPollOutcome(lane, plan.tag, AsyncCompletion{}, now);
    lane.reachable = false;
    lane.healthy = false;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      ReleaseUnansweredProbe(tokenAuth, ticket, now);
    }
    deadline = std::min(deadline, PlanLanePoll(lane, now).at);
  }
  return deadline;
}

// Destroys the dropped lanes whose requests have all ended.
void RemoveDrainedLanes(Lanes& lanes) {
  std::erase_if(lanes, [](const std::unique_ptr<LaneSlot>& slot) {
    const PollLane& lane = slot->lane;
    if (lane.active || lane.inFlight || !lane.tags.empty()) return false;
    ShutdownAsyncLane(slot->async);
    return true;
  });
}

// Publishes the covered airports and whether the service answers; logs a
// change of the covered set.
void PublishOwnership(PollThreadState& thread, double now) {
  std::set<std::string> owned;
  bool anyReachable = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const bool rejected = tokenAuth.authState == 2;
    for (const auto& slot : thread.lanes) {
      const PollLane& lane = slot->lane;
      if (!lane.active) continue;
      if (lane.reachable) anyReachable = true;
      if (slot->answered && lane.legacyUntil <= now && (lane.healthy || !rejected)) owned.insert(lane.airport);
    }
    pollLaneAirports = owned;
  }
  pollReachable.store(anyReachable);
  if (owned == thread.lastOwned) return;
  thread.lastOwned = owned;
  std::string codes;
  for (const std::string& airport : owned) codes += (codes.empty() ? "" : ",") + airport;
  WriteLogLine("es poll: lane owns " + (codes.empty() ? std::string("(none)") : codes));
}

// The flights whose newer operation failed after it replaced the one kept
// for them are shown again as the answer their airport's lane holds has
// them. Those of an airport without a lane are left to the worker, which
// installs the state it reads of such an airport whole.
void ShowFlightsAsServed(const Lanes& lanes) {
  std::set<std::string> keys;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    keys.swap(ftgFlightsAsServed);
  }
  if (keys.empty()) return;
  for (const auto& slot : lanes) {
    const PollLane& lane = slot->lane;
    if (!lane.active || !lane.hasDocument) continue;
    const std::string prefix = lane.airport + "|";
    std::vector<std::string> callsigns;
    for (auto key = keys.lower_bound(prefix); key != keys.end() && key->starts_with(prefix); ++key) {
      callsigns.push_back(key->substr(prefix.size()));
    }
    if (!callsigns.empty()) ShowPolledFtgFlights(lane, callsigns);
  }
}

void RunCycle(PollThreadState& thread) {
  Lanes& lanes = thread.lanes;
  CycleCopy copy = CopyCycleState();
  const double now = copy.now;
  if (copy.token != thread.lastToken) {
    thread.lastToken = copy.token;
    RestartLanesForToken(lanes);
  }
  if (copy.token.empty()) copy.airports.clear();
  ChooseLanes(lanes, copy.airports);

  for (const auto& slot : lanes) {
    if (slot->lane.active) ApplyHeldAnswerToReloadedMap(slot->lane, now);
  }
  for (const auto& slot : lanes) TakeLaneCompletions(*slot, now);

  // The worker emptied the airport states for the new token: the claims of
  // the answers held for it come back at once, not with the next change.
  // These answers were applied and logged under this token already, so they
  // come back without a word.
  if (copy.stateResets != thread.seenStateResets) {
    thread.seenStateResets = copy.stateResets;
    for (const auto& slot : lanes) {
      PollLane& lane = slot->lane;
      if (lane.active && lane.hasDocument && slot->claimsTokenGen == lane.tokenGen) {
        ApplyClaimsFromPoll(lane.airport, lane.document, now, false);
      }
    }
  }

  ShowFlightsAsServed(lanes);

  const double deadline = PlanLanes(lanes, copy);
  RemoveDrainedLanes(lanes);
  PublishOwnership(thread, now);
  pollCycleCount.fetch_add(1);

  std::unique_lock<std::mutex> lock(wakeMutex);
  WaitForWake(wakeCondition, lock, std::max(deadline - NowSeconds(), 0.0), thread.lastWakeCount);
  thread.lastWakeCount = wakeCount;
}

}  // namespace

void RunPollThread() {
  NameCurrentThread("vrn-poll");
  SetCompletionHook(WakeFromCompletion, nullptr);
  PollThreadState thread;
  while (!pollStop.load()) {
    if (GuardThreadStep("a cycle of the poll thread", [&] { RunCycle(thread); })) continue;
    // What threw may throw again: the next cycle comes a second later, or
    // at the next wake-up, not at once.
    std::unique_lock<std::mutex> lock(wakeMutex);
    WaitForWake(wakeCondition, lock, 1.0, thread.lastWakeCount);
    thread.lastWakeCount = wakeCount;
  }
  GuardThreadStep("the poll thread's end", [&] {
    for (const auto& slot : thread.lanes) ShutdownAsyncLane(slot->async);
  });
  thread.lanes.clear();
  SetCompletionHook(nullptr, nullptr);
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    pollLaneAirports.clear();
    laneHeldStatus.clear();
  }
  pollReachable.store(false);
}
