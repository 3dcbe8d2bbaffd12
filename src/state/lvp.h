// Low-visibility procedure state: what this scope asked the service to declare
// and what the service reports. Guarded by stateMutex.
#pragma once

#include <map>
#include <string>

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
