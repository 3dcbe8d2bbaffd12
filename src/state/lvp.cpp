/*
 * Keeps each airport's LVP switch as a request from the press until the derived state agrees or
 * the time runs out. ToggleLvp enters it, ListLvpToSend hands it out while it is due, the outcome
 * comes back through MarkLvpAnswered, DeferLvpRequest or EraseFlagIfEqual, and ReportUnansweredLvp
 * clears what is finished. While a request stands, it decides what IsLvpOn returns. ToggleLvp and
 * SnapshotLightState lock stateMutex themselves, so they must not be called with it held.
 */
#include "state/lvp.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/sys/clock.h"
#include "state/claims.h"
#include "state/keys.h"
#include "state/shared_state.h"

namespace {

constexpr std::int64_t kLvpRetryDelayNs = 3 * kNanosecondsPerSecond;
// Counted from the press, not from the last send, so deferring a request does not extend it.
constexpr std::int64_t kAnswerWindowNs = 10'000'000'000;

// The state must match as well as the airport: an answer to ON that arrives after the user has
// switched to OFF finds nothing and cannot touch the newer request. The pointer is good only until
// the entry is erased.
LvpRequest* RequestAsking(const std::string& airport, bool on) {
  const auto it = lvpState.lvpStates.find(airport);
  return it != lvpState.lvpStates.end() && it->second.on == on ? &it->second : nullptr;
}

}  // namespace

bool IsLvpOn(const LvpState& state, const std::string& airport,
             const std::vector<std::string>& active, const std::unordered_set<std::string>& flagged) {
  if (const auto it = state.lvpStates.find(airport); it != state.lvpStates.end()) return it->second.on;
  return DeriveLvpState(state, airport, active, flagged);
}

bool DeriveLvpState(const LvpState& state, const std::string& airport,
                    const std::vector<std::string>& active,
                    const std::unordered_set<std::string>& flagged) {
  // For an active airport the flagged list alone decides, even against a differing `lvpReported`
  // value. That value counts only for the others, and an airport without one is off.
  if (std::find(active.begin(), active.end(), airport) != active.end()) return flagged.count(airport) > 0;
  const auto it = state.lvpReported.find(airport);
  return it != state.lvpReported.end() && it->second;
}

bool IsLvpOnAt(const std::string& airport) {
  return IsLvpOn(lvpState, airport, activeAirports, lvpAirports);
}

void ToggleLvp(const std::string& airport) {
  std::lock_guard<std::mutex> lock(stateMutex);
  const std::int64_t now = SteadyNanoseconds();
  // A standing request counts here, so a second press reverses the first even before any answer.
  const bool on = !IsLvpOnAt(airport);
  // Replaces an earlier request entirely: the window starts again, and a next send time of 0 makes
  // it due at once.
  lvpState.lvpStates[airport] = LvpRequest{on, now, false, 0};
  lvpChanged.exchange(true);
  generalNotice = {airport + (on ? " LVP ON - CAT II/III stop bars on every claimed runway."
                                 : " LVP OFF - normal stop bars on every claimed runway."),
                   true};
  ++changeCounter;
}

std::vector<std::pair<std::string, bool>> ListLvpToSend(std::int64_t now) {
  std::vector<std::pair<std::string, bool>> due;
  for (const auto& [airport, request] : lvpState.lvpStates) {
    if (!request.answered && request.nextSendAt <= now) due.emplace_back(airport, request.on);
  }
  return due;
}

void MarkLvpAnswered(const std::string& airport, bool on) {
  LvpRequest* request = RequestAsking(airport, on);
  if (!request) return;
  // Ends the sending but keeps the request, which goes on deciding the shown state until
  // ListUnconfirmedLvp removes it. For an airport that is not active, the value stored next
  // already confirms it; an active one waits for the flagged list to agree.
  request->answered = true;
  lvpState.lvpReported[airport] = on;
}

void DeferLvpRequest(const std::string& airport, bool on, std::int64_t now) {
  if (LvpRequest* request = RequestAsking(airport, on)) request->nextSendAt = now + kLvpRetryDelayNs;
}

void EraseFlagIfEqual(const std::string& airport, bool on) {
  if (RequestAsking(airport, on)) {
    lvpState.lvpStates.erase(airport);
    ++changeCounter;
  }
}

std::vector<std::string> ListUnconfirmedLvp(std::int64_t now, const std::vector<std::string>& active,
                                            const std::unordered_set<std::string>& flagged) {
  std::vector<std::string> unanswered;
  for (auto it = lvpState.lvpStates.begin(); it != lvpState.lvpStates.end();) {
    const auto& [airport, request] = *it;
    const bool confirmed =
        request.answered && DeriveLvpState(lvpState, airport, active, flagged) == request.on;
    // Also ends a request that was answered but never confirmed: after 10 s it goes without being
    // listed as unanswered.
    const bool overdue = now - request.requestedAt > kAnswerWindowNs;
    if (!confirmed && !overdue) {
      ++it;
      continue;
    }
    // The name is copied before the erase because `airport` refers into the entry.
    if (!request.answered) unanswered.push_back(airport);
    it = lvpState.lvpStates.erase(it);
  }
  return unanswered;
}

void ReportUnansweredLvp() {
  // The sizes are compared because confirmed requests are removed without appearing in the
  // returned list.
  const std::size_t before = lvpState.lvpStates.size();
  const std::vector<std::string> airports =
      ListUnconfirmedLvp(SteadyNanoseconds(), activeAirports, lvpAirports);
  for (const std::string& airport : airports) {
    generalNotice = {airport + " LVP not changed - the server did not answer", false};
  }
  // A removed request may change what the airport shows.
  if (lvpState.lvpStates.size() != before) ++changeCounter;
}

std::vector<std::string> ListBarClaimAirports() {
  // The set merges airports found in both sources and returns them sorted.
  std::set<std::string> airports;
  for (const auto& [key, mine] : barClaims) {
    if (mine && key.find(kKeySeparator) != std::string::npos) airports.insert(SplitCompositeKey(key));
  }
  for (const ClaimEntry& claim : ListMyClaims()) {
    if (claim.kind == "bar") airports.insert(claim.icao);
  }
  return {airports.begin(), airports.end()};
}

void CopyLightState(LightStateSnapshot& snapshot) {
  // Resets the whole snapshot first, so nothing from an earlier use survives in fields that are
  // not filled here. Takes no lock; SnapshotLightState is the variant that does.
  snapshot = LightStateSnapshot{};
  snapshot.lvp = lvpState;
  snapshot.lvpAirports = lvpAirports;
  snapshot.activeAirports = activeAirports;
}

void SnapshotLightState(LightStateSnapshot& snapshot) {
  std::lock_guard<std::mutex> lock(stateMutex);
  CopyLightState(snapshot);
}
