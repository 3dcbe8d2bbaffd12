// The end of a worker pass: whether it reached the service, and the chat
// notices of a lost, still lost or regained connection.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/http/answer_watch.h"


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

// The verdict once every answer is heard: the service answered some request
// (any status: a refusal is an answer) since the pass began at `began`, or
// `reached`; lost only when a request ended without an answer since. A pass
// during which no request ended (it asked nothing; another thread's is still
// under way) keeps `lastReached`. Pure.
inline bool HeardDuringPass(const HttpAnswerWatch& watch, std::int64_t began, bool reached, bool lastReached) {
  if (reached || watch.lastAnswerAt >= began) return true;
  return watch.lastUnansweredAt < began ? lastReached : false;
}

// Stores `reached` in serverReachable (every pass; false without a token),
// moving changeCounter when it changed (the product button shows it). With a
// token and at least one airport, also writes connectionNotice under
// stateMutex: lost at the first failed pass, still trying after every further
// 100, reconnected (quiet) at the first good one; a loss the host timer
// already told (WatchForStalledService) counts as told. The caller must not
// hold stateMutex.
void FinishPassConnection(ConnectionWatch& watch, bool hasToken, bool hasAirports, bool reached);

// How long every attempt may go unanswered, while the plug-in keeps trying,
// before the connection counts as lost.
inline constexpr std::int64_t kStallBeforeLostNs = 10'000'000'000;

// Whether the service has stalled: since the first attempt without an
// answer, at least kStallBeforeLostNs passed, nothing answered, and another
// attempt began (the plug-in is still trying: an idle stretch after one
// failure is no stall). Pure.
bool ServiceStalled(const HttpAnswerWatch& watch, std::int64_t now);

// Host timer, every call: a pass whose requests all stall can take a minute
// or more to end, so the loss is told as soon as the service stalled, with a
// token and an airport, when the last pass had reached it. The worker's end
// of pass then counts the notice as its own. Takes stateMutex; the caller
// must not hold it.
void WatchForStalledService();
