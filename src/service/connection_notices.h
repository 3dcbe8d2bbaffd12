// The end of a worker pass: whether it reached the service, and the chat
// notices of a lost, still lost or regained connection.
#pragma once

#include <cstddef>

// The worker's memory of the passes before (thread-lifetime).
struct ConnectionWatch {
  bool lastPassReached = true;  // the last pass with a token and airports reached the service
  int failedPasses = 0;         // failed passes since the last notice
};

// The pass's verdict: its own reads reached the service, or some airport of
// the pass was served by a poll lane and a lane's last outcome came from the
// service. Pure.
inline bool PassReachedService(bool passReached, std::size_t laneLessAirports, std::size_t airports,
                               bool pollReachable) {
  return passReached || (laneLessAirports < airports && pollReachable);
}

// Stores `reached` in serverReachable (every pass), moving changeCounter
// when it changed (the product button shows it). With a token and at least
// one airport, also writes connectionNotice under stateMutex: lost at the
// first failed pass, still trying after every further 100, reconnected
// (quiet) at the first good one. The caller must not hold stateMutex.
void FinishPassConnection(ConnectionWatch& watch, bool hasToken, bool hasAirports, bool reached);
