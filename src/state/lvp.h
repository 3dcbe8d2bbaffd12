// Low-visibility procedure state: what this scope asked the service to
// declare and what the service reports, the rule that decides an airport's
// state without a pending request, the toggle with its chat texts, and the
// drawing snapshot. Guarded by stateMutex.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "state/lvp_state.h"

// A copy for drawing, taken under stateMutex and drawn from without it.
struct LightStateSnapshot {
  LvpState lvp;
  std::unordered_set<std::string> lvpAirports;
  std::vector<std::string> activeAirports;
};

// Whether LVP is on at `airport` (exact code): this scope's request when one
// is pending, else DeriveLvpState.
bool IsLvpOn(const LvpState& state, const std::string& airport,
             const std::vector<std::string>& activeAirports,
             const std::unordered_set<std::string>& lvpAirports);

// The state without a request: for an active airport whether the service's
// map flags it, else what the service last reported (false when nothing).
bool DeriveLvpState(const LvpState& state, const std::string& airport,
                    const std::vector<std::string>& activeAirports,
                    const std::unordered_set<std::string>& lvpAirports);

// IsLvpOn on the shared tables. Caller holds stateMutex.
bool IsLvpOnAt(const std::string& airport);

// The controller switches LVP at the airport: a request for the opposite of
// what it shows now (replacing any earlier one), lvpChanged raised, and a
// quiet chat line saying what changes. Takes stateMutex; the caller must not
// hold it.
void ToggleLvp(const std::string& airport);

// The requests to send now: not answered and due at `now` (steady ns), in
// map order. Caller holds stateMutex.
std::vector<std::pair<std::string, bool>> ListLvpToSend(std::int64_t now);

// The service accepted the declaration: when the request still asks for `on`
// it is marked answered and the service's state recorded. Caller holds
// stateMutex.
void MarkLvpAnswered(const std::string& airport, bool on);

// No answer or a passing refusal: when the request still asks for `on` it is
// sent again no sooner than 3 s after `now` (steady ns). Caller holds
// stateMutex.
void DeferLvpRequest(const std::string& airport, bool on, std::int64_t now);

// The service refused: the request goes when it still asks for `on` (a newer
// request for the other state stays). Caller holds stateMutex.
void EraseFlagIfEqual(const std::string& airport, bool on);

// Removes the requests that are settled (answered and the service's view
// agrees) or older than 10 s at `now` (steady ns); returns the airports of
// removed requests the service never answered. Caller holds stateMutex.
std::vector<std::string> ListUnconfirmedLvp(std::int64_t now, const std::vector<std::string>& activeAirports,
                                            const std::unordered_set<std::string>& lvpAirports);

// ListUnconfirmedLvp on the shared tables, telling the controller of each
// unanswered request (the last one wins the notice slot). Caller holds
// stateMutex.
void ReportUnansweredLvp();

// Sorted airports where this controller holds a bar claim: in barClaims, or
// in the claim list at airports no longer active. Caller holds stateMutex.
std::vector<std::string> ListBarClaimAirports();

// Fills `snapshot` from the shared tables. Caller holds stateMutex.
void CopyLightState(LightStateSnapshot& snapshot);
// The same, taking stateMutex itself; the caller must not hold it.
void SnapshotLightState(LightStateSnapshot& snapshot);
