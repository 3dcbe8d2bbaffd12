// The FTG outbox phase of the service worker's pass: every queued FTG
// operation (state/ftg_state.h) is sent, held back or dropped, the local FTG
// tables take the outcome at once, and the host tick is told through the
// tables of state/ftg_outbox.h and ftgNotice. Held, refused and failed
// operations are dropped, each with its note, notice or report; windows come
// again through windowRetryKeys and the FTG tick. Only a stop, clear or end
// is kept when it does not go through, unless the service refused it for
// good, and goes again shortly.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "service/ftg_kept_ops.h"
#include "service/ftg_op_answer.h"
#include "state/ftg_state.h"

// Path and body of one operation's request.
struct FtgOpRequest {
  std::string path;
  nlohmann::json body;
};

// The request of `op`, "atc" being this controller's callsign: POST
// "/api/ftg/" + ICAO + "/request", "/route", "/window", "/handoff",
// "/handoff/respond", "/adopt" or "/greens" by kind, every body with "v".
// Nothing for another kind, or an airport code that cannot be one. Pure.
std::optional<FtgOpRequest> BuildFtgOpRequest(const FtgOp& op, const std::string& atc);

// What became of one request.
struct FtgOpReply {
  std::string body;    // "" without an answer
  int status = 0;      // 0 without an answer
  int retryAfter = 0;  // seconds, 0 none
  bool wentOut = true;  // it left for the service, which may have applied it even without an answer
};

// Sends a request: true when the service took it (2xx, read whole), the rest
// in `reply` either way.
using FtgOpPoster = std::function<bool(const FtgOpRequest& request, FtgOpReply& reply)>;

// The phase: takes ftgOutbox whole, after the kept operations that are due
// (service/ftg_kept_ops.h). Without a token nothing is sent: the notice asks
// for one and the sign-in prompt is raised for the controller's own
// operations (not for windows alone). With one, each operation in turn; the
// phase stops sending when the worker is asked to stop, reporting what is
// left as not sent. The controller's newest word on a flight stands
// (state/ftg_words.h): a route a newer word overtook is not sent, nor a
// window of a flight whose newest word took its greens down, and a word of
// a flight whose emergency stop is on its way waits for the next pass. A
// 429 or 503 with Retry-After holds the operations of that path (airport
// and kind) back until the wait is over, at most kFtgOperationWaitCap
// seconds, or until the service takes an operation on it
// (service/server_waits.h): a window then waits to be worked out again, any
// other operation is not sent and the controller is told when to try again;
// but a stop, clear or end goes at once. One that fails for any reason but a
// refusal for good (service/ftg_kept_ops.h) is kept (its flight shown as it
// asks) and goes again within kFtgStopWaitCap seconds. An operation posted
// takes the place of what is kept for its flight, whatever its answer; a
// stop, clear or end refused for good gives a stop, clear or end it replaced
// its place back. A 2xx whose answer says "ok": false is a refusal for good.
// The chat names what failed, for which flight, and the status ("FTG GO
// ASA123 @ KROC: refused by the service (HTTP 500: ...)"); a flight whose
// word did not take is shown again as the service has it
// (ftgFlightsAsServed). `waits` lives as long as the worker and is shared
// with its FTG stop lane under stateMutex. `post` defaults to PostToService
// with `token`. Takes stateMutex itself and writes the log only once it let
// go of it; the caller must not hold it.
void RunFtgOutbox(const std::string& token, FtgOperationWaits& waits, const FtgOpPoster& post = {});

// The emergency stops (ftgUrgentOutbox), each the newest word of its flight,
// all posted at once (up to eight at a time, each on a thread of its own),
// beside whatever request the worker is waiting for; their answers are
// booked as RunFtgOutbox books any stop's. Without a token they go to the
// worker's queue, which asks for one. Takes stateMutex itself; the caller
// must not hold it. `post` must be safe to call from several threads at
// once.
void RunFtgUrgentStops(const std::string& token, FtgOperationWaits& waits, const FtgOpPoster& post = {});
