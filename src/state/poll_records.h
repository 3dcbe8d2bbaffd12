// The poll thread's records: one PollLane per polled airport and what one
// completion of a lane's request meant. Owned by the poll thread alone; no
// lock. The lane's asynchronous HTTPS handle lives beside the lane, with the
// HTTPS client.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "state/token_auth_state.h"

// 32-bit FNV-1a of the bytes (offset basis 0x811c9dc5, prime 16777619).
std::uint32_t Fnv1a32(std::string_view bytes);

// A lane's jitter seed: the FNV-1a hash of its airport code, 1 when that is 0
// (a zero state would never move).
std::uint32_t LaneJitterSeed(std::string_view airport);

// What a lane remembers of one request it started.
struct RequestTag {
  std::int32_t seq = 0;
  std::int32_t subscriptionGen = 0;
  std::int32_t tokenGen = 0;
};

struct PollLane {
  explicit PollLane(std::string code) : airport(std::move(code)), jitterState(LaneJitterSeed(airport)) {}

  std::string airport;            // as in activeAirports; the request's last path segment
  std::int64_t rev = -1;          // last event revision received; -1 unknown
  double nextTry = 0.0;           // NowSeconds before which no request starts
  double nextSendAt = 0.0;        // earliest start of the next request
  double backoff = 0.0;           // current back-off delay, seconds
  double legacyUntil = 0.0;       // end of the legacy-read period
  std::int32_t subscriptionGen = 1;  // raised when the lane is dropped
  std::int32_t tokenGen = 1;         // raised when the token changes
  bool inFlight = false;
  RequestTag currentTag;
  double startedAt = 0.0;
  std::int32_t seq = 0;  // the first request has sequence 1
  std::uint32_t jitterState;
  bool legacyAnnounced = false;
  std::map<std::uint64_t, RequestTag> tags;     // request id -> tag, until completion is taken
  std::map<std::uint64_t, AuthTicket> tickets;  // request id -> ticket
  bool healthy = false;
  bool active = true;
  bool reachable = true;
  nlohmann::json document;  // the last answer with a revision
  // When the request that brought `document` began: the held answer may be
  // applied again (to a reloaded map) while a later request runs, and is
  // judged by when it was read, never by when that later one began.
  double documentReadAt = 0.0;
  bool hasDocument = false;
  std::int64_t appliedMapStamp = 0;
};

// One completion of a lane's request.
struct PollResult {
  std::int32_t kind = 1;  // 0 an answer with a revision, 1 failed or superseded, 2 parked (legacy)
  nlohmann::json body;    // kind 0 only
  std::int64_t rev = -1;
  std::string text;  // outcome class ("subscription", "token", "transport", "no rev", ...)
  bool quiet = false;  // kind 2: the fallback was already announced
};

// What a lane should do now.
struct LanePlan {
  std::int32_t kind = 1;  // 0 send now, 1 wait, 2 parked for legacy reads
  double at = 0.0;        // when to look again; 0 for kind 0
  std::string path;       // kind 0
  std::int32_t timeout = 0;  // seconds; 11 for kind 0
  RequestTag tag;
};
