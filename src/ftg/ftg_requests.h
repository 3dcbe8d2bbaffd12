// What this scope asks of the service's follow-the-greens: the queued FTG
// operations for the service worker and the airports whose FTG data is
// wanted.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

// One FTG operation for the service worker. Code that queues one sets the
// fields its operation needs and leaves the others at these defaults.
struct FtgOp {
  std::string kind;  // "request", "cancel", "route", "window", handoff kinds ...
  std::string icao;
  std::string callsign;
  std::string target;   // a route's stop text or a handoff's target
  std::string holdBar;
  std::vector<std::int32_t> edges;
  std::string rev;
  double s0 = 0.0;
  double s1 = 0.0;
  double end = -1.0;
  double holdAt = 1e18;
  std::int32_t index = -1;  // not sent
  bool flag = false;
  std::uint64_t runwayRev = 0;
  std::uint64_t sendId = 0;
};

// Guarded by stateMutex. The host thread appends; the service worker takes
// the queue whole once per pass.
extern std::deque<FtgOp> ftgOutbox;
// Guarded. ICAO codes for which this scope asked for FTG.
extern std::set<std::string> ftgRequestedKeys;
// The callsigns whose pilot client can show follow-the-greens are
// ftgCapableCallsigns of the shared state.

// Forgets the local FTG action of the flight that awaits the service's echo
// (ftgPending "<icao>|<callsign>"); nothing when there is none. Host thread;
// no lock.
void ClearFtgPending(const std::string& icao, const std::string& callsign);
