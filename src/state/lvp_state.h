// The LVP requests and reported states, apart from the LVP rules so the
// shared state can hold them without including the rules that use it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// One LVP declaration this scope asked for; removed once the service's view
// agrees after an answer, when refused, or 10 s after the request.
struct LvpRequest {
  bool on = false;
  std::int64_t requestedAt = 0;  // steady nanoseconds
  bool answered = false;         // the service accepted it
  std::int64_t nextSendAt = 0;   // steady nanoseconds; 0: at once
};

struct LvpState {
  std::map<std::string, LvpRequest> lvpStates;  // airport -> request
  // airport -> the service's field LVP state (claim heartbeat, accepted
  // declarations)
  std::map<std::string, bool> lvpReported;
};
