// The FTG outbox phase of the service worker's pass: every queued FTG
// operation (state/ftg_state.h) is sent, held back or dropped, the local FTG
// tables take the outcome at once, and the host tick is told through the
// tables of state/ftg_outbox.h and ftgNotice. Nothing is put back: held,
// refused and failed operations are dropped, each with its note, notice or
// report; windows come again through windowRetryKeys and the FTG tick.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "service/ftg_op_answer.h"
#include "service/server_waits.h"
#include "service/sign_in_prompt.h"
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

// Sends a request: true when the service took it (2xx, read whole), its
// body in `reply` either way ("" without an answer), its status (0 without
// an answer) and Retry-After seconds (0 none) out.
using FtgOpPoster =
    std::function<bool(const FtgOpRequest& request, std::string& reply, int& status, int& retryAfter)>;

// The phase: takes ftgOutbox whole. Without a token nothing is sent: the
// notice asks for one and the sign-in prompt is raised for the controller's
// own operations (not for windows alone). With one, each operation in turn;
// the phase stops sending when the worker is asked to stop, reporting what
// is left as not sent. A 429 or 503 with Retry-After holds every operation
// of that path (airport and kind) back until the wait is over
// (service/server_waits.h): a window then waits to be worked out again, any
// other operation is not sent and the controller is told when to try again.
// `waits` lives as long as the worker. `post` defaults to PostToService with
// `token`. Takes stateMutex itself; the caller must not hold it.
void RunFtgOutbox(const std::string& token, SignInPromptGate& signInPrompt, ServerWaits& waits,
                  const FtgOpPoster& post = {});
