// Follow-the-greens tables that the service worker and the poll thread share
// with the host thread: the service's FTG state per airport, the queued FTG
// operations, the airports whose taxi network is wanted and the runway-data
// revision each sent route was built under. Flight keys are ICAO "|"
// callsign; the ICAO code is the text before the first "|".
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// One FTG session of an airport's state, by callsign.
struct FtgSession {
  std::string by;    // controlling controller's callsign
  std::string ho;    // handoff offered to
  std::string stop;  // "" running, "stop" stopped, else the reason
  std::string plat;
  std::string pub;
  bool disc = false;
  bool orphan = false;
  friend bool operator==(const FtgSession&, const FtgSession&) = default;
};

// An airport's FTG state as the service last reported it.
struct FtgServerState {
  bool available = true;
  std::string rev;     // revision of the published taxi network the state refers to
  std::string esGeom;  // revision of the network geometry prepared for this platform
  std::unordered_map<std::string, FtgSession> sessions;
  std::unordered_map<std::string, std::string> scenery;
  std::vector<std::string> atcs;
  std::vector<std::string> requests;  // callsigns waiting for FTG
  std::vector<std::string> active;    // callsigns with an accepted session
  std::vector<std::string> declined;
  std::unordered_map<std::string, std::string> reqBy;
  std::unordered_set<std::int32_t> greens;
  std::unordered_map<std::string, std::vector<std::int32_t>> routes;  // callsign -> edge ids
  std::unordered_map<std::string, double> ends;  // callsign -> greens end, metres along the route
  friend bool operator==(const FtgServerState&, const FtgServerState&) = default;
};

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
  std::int32_t index = -1;  // "green": the edge id to switch
  bool flag = false;
  std::uint64_t runwayRev = 0;
  std::uint64_t sendId = 0;
  // Shown in the chat once the service took the operation ("" nothing):
  // the chat command's confirmation.
  std::string sentReply;
  // A "route" that sends a stopped route again (GO), for the chat's words.
  bool resume = false;
  // The controller's word this operation carries (state/ftg_words.h); 0
  // for an operation that is none (a window, a request, a handoff ...).
  std::uint64_t word = 0;
};

// Guarded by stateMutex. ICAO code -> the airport's FTG state; written by the
// poll thread and the service worker, copied by the host thread.
extern std::unordered_map<std::string, FtgServerState> ftgStateByAirport;
// Guarded. The host thread appends; the service worker takes the queue whole
// once per pass.
extern std::deque<FtgOp> ftgOutbox;
// Guarded. The stops of an emergency stop: the worker's FTG stop lane sends
// them at once, beside whatever request the worker is waiting for.
extern std::deque<FtgOp> ftgUrgentOutbox;
// Guarded. ICAO codes whose taxi network is wanted: asked for by this scope,
// or with FTG traffic in the service's state.
extern std::set<std::string> ftgRequestedKeys;
// Guarded. Flight key -> the runway-data revision the flight's accepted route
// was built under. Kept apart from runwayRevisions (ICAO "|" runway), whose
// keys would otherwise read as callsigns.
extern std::map<std::string, std::uint64_t> ftgRouteRunwayRevisions;
// Guarded. Flight keys (ICAO "|" callsign) to be shown again as the service's
// last state has them: the controller's word on the flight did not take, so
// what this scope showed of it no longer holds. The poll thread takes them
// from the answer its lane of the airport holds; an airport without a lane
// has its state read again anyway.
extern std::set<std::string> ftgFlightsAsServed;
// Guarded. Airports without a poll lane whose FTG state the worker reads
// again at its next pass: a state it installed was read too early to decide
// a word of the controller's.
extern std::set<std::string> ftgStatesToReadAgain;
// Raised (atomic exchange) when a republished taxi network makes the route
// preview worthless; the preview drawing reads and clears it.
extern std::atomic<bool> ftgPreviewInvalidated;
