// The stops, clears and ends the FTG outbox keeps while the service asks it
// to wait: what takes a flight's greens down is never held to a long wait.
// Each kept operation goes again once the service's wait is over, at most
// kFtgStopWaitCap seconds after its refusal, or at once when another FTG
// operation at its airport is taken; it stays shown as sent meanwhile
// (ftgStopsUnseen, ftgCancelsSending). The controller hears once per streak
// of an airport, and again when the streak went out. A kept operation goes
// with whatever token the worker has; with none it waits
// kFtgKeptWithoutTokenSeconds and is then dropped with a word. The service
// worker's own; every function but NextKeptFtgOpAt expects the caller to
// hold stateMutex and hands its log lines back, to be written after the lock
// is let go.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/server_waits.h"
#include "state/ftg_state.h"

// The longest wait the service gets to put on a stop, clear or end.
inline constexpr int kFtgStopWaitCap = 10;
// How long a kept operation waits for a token, as a light command does.
inline constexpr double kFtgKeptWithoutTokenSeconds = 8.0;

// True for an operation that takes a flight's greens down: a route that
// stops them, one without edges (a clear, or an emergency stop's), and an
// end. A wait the service asked for holds these back kFtgStopWaitCap at
// most. Pure.
bool TakesFtgGreensDown(const FtgOp& op);

// A stop, clear or end the service refused with a wait.
struct KeptFtgOp {
  FtgOp op;
  std::string path;  // the path it was refused on
  double at = 0.0;   // NowSeconds when it goes again
};

// An airport's streak of kept operations the controller was told of.
struct KeptFtgStreak {
  std::string kind;    // of the first kept one, for the chat's prefix
  bool allWent = true;   // none of them was dropped or refused for good
  bool ranEarly = false;  // an operation of another path taken sent them early once
};

// What the outbox phase keeps from one pass to the next.
struct FtgOperationWaits {
  ServerWaits waits;                              // the pauses the service asked for, by path
  std::deque<KeptFtgOp> kept;                     // in the order they were kept; one per flight
  std::map<std::string, KeptFtgStreak> streaks;   // by airport
  double noTokenSince = 0.0;                      // NowSeconds the kept ones first met no token; 0 none
};

// When the next kept operation is due (NowSeconds): the first one's time,
// or while there is no token the end of the wait for one; nothing when none
// is kept. Pure.
std::optional<double> NextKeptFtgOpAt(const FtgOperationWaits& waits);

// "ftg <kind> <callsign> @ <ICAO>", how the log names an operation. Pure.
std::string FtgOpLogName(const FtgOp& op);

// An operation that did not go: its send id is reported back, and a stop no
// longer shown before the service's state has it.
void ReportFtgOpNotSent(const FtgOp& op);

// A cancel or clear on its way, or kept, holds one mark in
// ftgCancelsSending: a state read meanwhile may have been made before the
// service had it.
void MarkFtgCancelOnItsWay(const FtgOp& op);
void UnmarkFtgCancelOnItsWay(const FtgOp& op);

// Keeps `op`, refused with a wait on `path` at `now` that ends at
// `serviceUntil`, until min(serviceUntil, now + kFtgStopWaitCap), in place
// of an older kept one of its flight. The first kept at an airport starts
// its streak and is told.
void KeepFtgOp(FtgOperationWaits& waits, const FtgOp& op, const std::string& path, double serviceUntil, double now,
               std::vector<std::string>& log);

// The service took `taken`, posted to `path`: the kept operations of its
// flight that it supersedes are dropped (a route or an end supersedes
// everything kept for the flight, a new request a kept end), and the kept
// ones of its airport go at the next pass: those of the same path always,
// the others once per streak (a path the service still refuses is not
// asked again after every window it takes).
void NoteFtgOpTaken(FtgOperationWaits& waits, const FtgOp& taken, const std::string& path, double now);

// A kept operation taken out to go again did not go and is not kept again:
// its streak cannot say they all went.
void NoteKeptFtgOpMissed(FtgOperationWaits& waits, const FtgOp& op);

// Puts the kept operations due at `now`, in their order, in front of
// `batch` and returns how many; the kept stops are marked shown again (a new
// token empties the marks). Without a token none goes: after
// kFtgKeptWithoutTokenSeconds without one each is dropped, reported as not
// sent and told.
std::size_t TakeDueKeptFtgOps(FtgOperationWaits& waits, bool haveToken, std::deque<FtgOp>& batch, double now,
                              std::vector<std::string>& log);

// Ends the streaks of airports with nothing kept any more; one whose
// operations all went is told so.
void EndFinishedKeptStreaks(FtgOperationWaits& waits);
