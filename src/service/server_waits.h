// The waits the service asks for on the worker's plain reads: a 429 or 503
// with Retry-After holds the next read of that document back by the given
// time, at most kMaxServerWaitSeconds (the FTG operations' posts less). The
// cached reads (airport map, runway data), the pinned settings and the poll
// lanes keep their own waits; this table is for the reads that have no
// cache of their own, and the FTG operations. Service worker thread only; it
// needs no lock.
#pragma once

#include <map>
#include <string>

// Longer waits are cut to this: a service that asks for an hour must not
// leave the airport without its light status for an hour.
inline constexpr int kMaxServerWaitSeconds = 300;

// Request path -> NowSeconds before which it is not asked for again.
struct ServerWaits {
  std::map<std::string, double> until;
};

// True when `path` may be asked for at `now`.
bool ServerWaitOver(const ServerWaits& waits, const std::string& path, double now);

// True for an answer that asks for a pause: a 429 or 503 with a Retry-After
// of at least a second.
bool AsksToWait(int status, int retryAfterSeconds);

// Books an answer to `path` that ended at `now`: a 429 or 503 with a
// Retry-After of at least a second starts its wait, at most `capSeconds`
// (logged once), anything else leaves no wait. Waits that are over are
// dropped.
void NoteServerAnswer(ServerWaits& waits, const std::string& path, int status, int retryAfterSeconds, double now,
                      int capSeconds = kMaxServerWaitSeconds);

// GET `path` with `token` (none when empty) unless its wait runs: false then,
// with nothing sent, an empty body and status 0. Otherwise the GET's result,
// its answer booked. `status` may be null.
bool GetUnlessAskedToWait(ServerWaits& waits, const std::string& path, const std::string& token,
                          std::string& body, int* status = nullptr);
