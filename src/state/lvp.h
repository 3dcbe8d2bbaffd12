// Low-visibility procedure state: what this scope asked the service to declare
// and what the service reports. Guarded by stateMutex.
#pragma once

#include <map>
#include <string>
#include <unordered_set>
#include <vector>

// One LVP declaration this scope asked for.
struct LvpRequest {
  bool on = false;
  bool answered = false;
  double nextSend = 0.0;  // NowSeconds
  double since = 0.0;
};

struct LvpState {
  std::map<std::string, LvpRequest> lvpStates;  // airport -> request
  std::map<std::string, bool> lvpReported;      // airport -> the service's LVP state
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
