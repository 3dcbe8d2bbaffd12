// What the service worker's FTG outbox phase shares with the host thread
// beside the queue itself (state/ftg_state.h): the send ids of route
// operations, the results and notes handed back to the host tick, the chat
// lines that confirm a sent operation, and the rolling-window tables. Also
// the rules the phase decides by: the hold reasons, the window gate with its
// merge of a window into the last one the service took, and the back-off
// after a failed window. Flight keys are ICAO "|" callsign.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "state/ftg_state.h"

// ---------------------------------------------------------------- send ids and results (guarded)

// The send ids of route operations: those the FTG code withdrew while the
// operation may still wait in the queue (added only when not yet sent), and
// those whose operation left for the service. The host tick removes each id
// the worker reported back from both.
struct FtgSendIdSets {
  std::set<std::uint64_t> withdrawn;
  std::set<std::uint64_t> sent;
};
extern FtgSendIdSets ftgSendIds;

// One route operation the worker reported back: flight key and send id.
using FtgRouteResult = std::pair<std::string, std::uint64_t>;

// Worker -> host tick, each taken whole by the tick: route operations with
// edges and without stop that the service accepted; operations with a send
// id that were dropped, held back, refused or failed; the note of each held
// operation; and the chat lines of operations that went (FtgOp::sentReply).
extern std::vector<FtgRouteResult> ftgRoutesAccepted;
extern std::vector<FtgRouteResult> ftgRoutesFailed;
extern std::map<std::string, std::string> ftgRouteNotesIn;
extern std::vector<std::string> ftgChatReplies;

inline constexpr const char* kFtgNoTokenNotice = "FTG: set your Varnoke token first (menu > Set token)";
inline constexpr const char* kFtgHeldForLightStatus = "Light status unavailable - wait before sending a route";
inline constexpr const char* kFtgHeldForRunwayData = "Runway data changed - edit the route to rebuild it";

// Enters a non-zero send id in ftgSendIds.sent: the worker took its
// operation. Caller holds stateMutex.
void MarkFtgSendIdSent(std::uint64_t sendId);

// Why an operation waits: 0 send it now, 1 until the light status is fresh,
// 2 the runway data it was built on changed. A route with edges and without
// stop waits for both; a window waits for a fresh status unless the window
// gate passed it; nothing else ever waits. Pure.
int GetFtgOpHoldReason(const FtgOp& op, bool flag, bool hasEdges, bool lightStatusFresh, bool runwayDataMatches,
                       bool passedWindowGate);

// ---------------------------------------------------------------- rolling windows

// A lit stretch of a route, metres along it, with the stop bar that ends it.
struct FtgWindow {
  double s0 = 0.0;
  double s1 = 0.0;
  std::string holdBar;  // "" none
  double holdAt = 1e18;  // where holdBar lies along the route; 1e18 none
};

// The window the service last accepted for a flight, with the route it
// belongs to.
struct FtgWindowAck {
  double s0 = 0.0;
  double s1 = 0.0;
  std::string holdBar;
  double holdBarAtM = 1e18;
  std::vector<std::int32_t> edges;
  std::string netRev;
  std::uint64_t runwayRevision = 0;
};

// The back-off of a flight's windows after failures.
struct FtgWindowRetry {
  std::int32_t failures = 0;
  double nextTry = 0.0;  // NowSeconds
};

// The rolling-window tables, all keyed by flight key.
struct FtgWindowTables {
  std::unordered_map<std::string, std::pair<double, double>> windowSent;  // host thread
  std::unordered_map<std::string, std::string> windowSentBar;             // host thread
  std::unordered_map<std::string, double> windowLastAlong;                // host thread
  std::unordered_map<std::string, FtgWindowAck> windowAcked;              // guarded
  std::unordered_map<std::string, FtgWindowRetry> windowRetryAt;          // guarded
  std::set<std::string> windowRetryKeys;  // guarded: flights whose window must be worked out and sent again

  // Forgets the flight in every table. Caller holds stateMutex.
  void Erase(const std::string& key);
};
extern FtgWindowTables ftgWindowTables;

// Books one failed window: failures + 1 (at most 6), the next try 2, 4, then
// 5 s after `now`. True when it is the first failure in a row. Pure.
bool BackOffAfterFailure(FtgWindowRetry& retry, double now);

// Two windows are the same when their start, end and hold bar are. Pure.
bool SameTimeWindow(const FtgWindow& a, const FtgWindow& b);
inline FtgWindow WindowOf(const FtgWindowAck& ack) { return {ack.s0, ack.s1, ack.holdBar, ack.holdBarAtM}; }

// Checks `window` and, while the light status is stale (`fresh` false),
// narrows it to the last accepted one, which must belong to the same edges,
// network revision and (non-zero) runway revision. False, window untouched
// or half narrowed, when it cannot go: a start or end that is not a finite
// number, a negative start, a start past the end, or a stale status without
// a matching last window. Pure.
bool MergeTimeWindow(FtgWindow& window, const FtgWindowAck* last, bool fresh, const std::vector<std::int32_t>& edges,
                     const std::string& netRev, std::uint64_t runwayRevision);

// The window gate of one "window" operation: `mark` asks for the flight's
// window to be worked out again (its key into windowRetryKeys), `proceed`
// lets it go with `window` as merged. Nothing goes while the back-off
// (`retry`) runs or the merge refuses; a stale status sends nothing the
// service already has. Pure.
struct WindowUpdate {
  bool mark = false;
  bool proceed = false;
};
WindowUpdate ApplyWindowUpdate(FtgWindow& window, const FtgWindowAck* last, const FtgWindowRetry* retry, double now,
                               bool fresh, const std::vector<std::int32_t>& edges, const std::string& netRev,
                               std::uint64_t runwayRevision);
