// The stops, clears and ends the FTG outbox keeps when they do not go
// through: what takes a flight's greens down is never dropped for a busy,
// failing or silent service, only for a refusal that sending again cannot
// mend (RefusedForGood), or for a newer operation of its flight. A stop is a
// state: sending it again is harmless. Each kept operation goes again on its
// own back-off of 2, 4, 8, then 10 s; when the service asked to wait (a 429
// or 503 with Retry-After), or a try of one of them met no answer, the kept
// ones of that path wait together until then, never more than
// kFtgStopWaitCap seconds after their last try. They go at once when the
// service takes another operation of their path at their airport, and once
// per streak when it takes one of another path there. Each stays shown as
// asked meanwhile: its word (state/ftg_words.h) is the flight's newest until
// a newer one replaces it. The controller hears once per streak of an
// airport, what happened, and again which of them went out. A kept operation
// goes with whatever token the worker has; with none it waits
// kFtgKeptWithoutTokenSeconds and is then dropped with a word. Shared by the
// service worker and its FTG stop lane under stateMutex; every function but
// NextKeptFtgOpAt and ReplacesKeptFtgOp expects the caller to hold
// stateMutex and hands its log lines back, to be written after the lock is
// let go.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/server_waits.h"
#include "state/ftg_state.h"

// The longest a kept stop, clear or end waits between two tries.
inline constexpr int kFtgStopWaitCap = 10;
// The longest wait the service gets to put on an FTG operation's path, as
// on the light states: a busy service must not hold a GO or a new route
// back for minutes.
inline constexpr int kFtgOperationWaitCap = 10;
// How long a kept operation waits for a token, as a light command does.
inline constexpr double kFtgKeptWithoutTokenSeconds = 8.0;

// True for an operation that takes a flight's greens down: a route that
// stops them, one without edges (a clear, or an emergency stop's), and an
// end. These are kept when they do not go through. Pure.
bool TakesFtgGreensDown(const FtgOp& op);

// True for an answer that refuses an operation for good, so that sending it
// again cannot help: 400, 403, 404, 409 and 422. Pure.
bool RefusedForGood(int status);

// True when `newer` is the controller's newer word on the flight of `kept`,
// so that `kept` must not go after it: a route (a GO, a new route, a stop
// or a clear) or an end replaces whatever is kept for the flight, a request
// a kept end. Pure.
bool ReplacesKeptFtgOp(const FtgOp& newer, const FtgOp& kept);

// A stop, clear or end that did not go through.
struct KeptFtgOp {
  FtgOp op;
  std::string path;  // the path it failed on
  double at = 0.0;   // NowSeconds when it goes again
};

// An airport's streak of kept operations the controller was told of.
struct KeptFtgStreak {
  std::string kind;               // of the first kept one, for the chat's prefix
  std::vector<std::string> went;  // the kept ones that went out ("DLH1's stop"), in that order, each once
  bool ranEarly = false;          // an operation of another path taken sent them early once
};

// What the outbox phase keeps from one pass to the next.
struct FtgOperationWaits {
  ServerWaits waits;                             // the pauses the service asked for, by path
  std::deque<KeptFtgOp> kept;                    // in the order they were kept; one per flight
  std::map<std::string, KeptFtgStreak> streaks;  // by airport
  std::map<std::string, int> failedTries;        // by flight key: the tries of its kept operations that failed in a row
  double noTokenSince = 0.0;                     // NowSeconds the kept ones first met no token; 0 none
};

// When the next kept operation is due (NowSeconds): the first one's time,
// or while there is no token the end of the wait for one; nothing when none
// is kept. Pure.
std::optional<double> NextKeptFtgOpAt(const FtgOperationWaits& waits);

// "DLH1's stop", how the chat names a kept operation (a stop, clear or
// end). Pure.
std::string KeptFtgOpName(const FtgOp& op);

// "ftg <kind> <callsign> @ <ICAO>", how the log names an operation. Pure.
std::string FtgOpLogName(const FtgOp& op);

// "FTG GO ASA123 @ KROC", how the chat names an operation: what the
// controller asked for (GO, STOP, CLEAR, END, route, request, window,
// handoff ...), the flight, when it has one, and the airport. Pure.
std::string FtgOpChatName(const FtgOp& op);

// An operation that did not go and will not: its send id is reported back,
// and its word, while it is the flight's newest, no longer holds: a stop,
// clear or end that showed what it asked has the flight shown again as the
// service has it (ftgFlightsAsServed).
void ReportFtgOpNotSent(const FtgOp& op);

// Books a failed try of `op`'s flight at `now` and answers when it goes
// again: after `retryAfter` seconds when the service asked for that wait
// (0: it did not), else 2, 4, 8, then 10 s after the failures in a row;
// kFtgStopWaitCap seconds at most.
double NextKeptFtgTry(FtgOperationWaits& waits, const FtgOp& op, int retryAfter, double now);

// Keeps `op`, which did not go through on `path` because of `why` ("the
// server answered 503"), until `at`, in place of an older kept one of its
// flight. The first kept at an airport starts its streak and is told, naming
// the operation, its flight and `why`.
void KeepFtgOp(FtgOperationWaits& waits, const FtgOp& op, const std::string& path, double at, const std::string& why,
               std::vector<std::string>& log);

// `newer` is about to be posted: the kept operations of its flight it
// replaces (ReplacesKeptFtgOp) are dropped with their words, whatever its
// answer will be; returned, so that a replacement refused for good can give
// one its place back.
std::vector<KeptFtgOp> DropKeptFtgOpsReplacedBy(FtgOperationWaits& waits, const FtgOp& newer);

// The service took `taken`, posted to `path`, a kept operation when
// `wasKept` (its streak tells that it went): the kept ones of its airport
// go at the next pass: those of the same path always, the others once per
// streak (a path the service still refuses is not asked again after every
// window it takes).
void NoteFtgOpTaken(FtgOperationWaits& waits, const FtgOp& taken, const std::string& path, double now,
                    bool wasKept);

// Puts the kept operations due at `now`, in their order, in front of
// `batch` (the operations just taken from the queue) and returns how many.
// One that an operation of `batch` replaces is not taken: it is dropped as
// that one is posted, and goes at its time only when that one was not. Without a token none goes:
// after kFtgKeptWithoutTokenSeconds without one each is dropped, reported
// as not sent and told.
std::size_t TakeDueKeptFtgOps(FtgOperationWaits& waits, bool haveToken, std::deque<FtgOp>& batch, double now,
                              std::vector<std::string>& log);

// Ends the streaks of airports with nothing kept any more; the controller
// is told which of their kept operations went out (nothing when none did:
// each was replaced by a newer word, or dropped with its own).
void EndFinishedKeptStreaks(FtgOperationWaits& waits);
