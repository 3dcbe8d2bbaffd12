#include "service/ftg_outbox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "service/ftg_kept_ops.h"
#include "service/post_to_service.h"
#include "service/sign_in_prompt.h"
#include "state/ftg_outbox.h"
#include "state/ftg_state_apply.h"
#include "state/keys.h"
#include "state/map_status.h"
#include "state/shared_state.h"
#include "state/taxi_network.h"
#include "util/log.h"
#include "util/product.h"
#include "util/service_text.h"

namespace {

using nlohmann::json;

std::string FlightKey(const FtgOp& op) { return op.icao + "|" + op.callsign; }

bool IsRouteWithEdges(const FtgOp& op) { return op.kind == "route" && !op.edges.empty(); }

// For a "window": whether it may go on, and the window as the gate let it
// through. Caller holds stateMutex.
bool PassWindowChecks(FtgOp& op, const std::string& key, double now, bool fresh) {
  const auto state = ftgStateByAirport.find(op.icao);
  const auto network = taxiNetworks.find(op.icao);
  bool current = state != ftgStateByAirport.end() && network != taxiNetworks.end() && network->second.pubRev == op.rev;
  if (current) {
    const auto route = state->second.routes.find(op.callsign);
    current = route != state->second.routes.end() && route->second == op.edges;
  }
  if (!current) {
    // Worked out again on the route and network as they are now.
    ftgWindowTables.windowRetryKeys.insert(key);
    return false;
  }
  const auto acked = ftgWindowTables.windowAcked.find(key);
  const auto retry = ftgWindowTables.windowRetryAt.find(key);
  FtgWindow window{op.s0, op.s1, op.holdBar, op.holdAt};
  const WindowUpdate update =
      ApplyWindowUpdate(window, acked != ftgWindowTables.windowAcked.end() ? &acked->second : nullptr,
                        retry != ftgWindowTables.windowRetryAt.end() ? &retry->second : nullptr, now, fresh, op.edges,
                        op.rev, op.runwayRev);
  if (update.mark) ftgWindowTables.windowRetryKeys.insert(key);
  if (!update.proceed) return false;
  op.s0 = window.s0;
  op.s1 = window.s1;
  op.holdBar = window.holdBar;
  op.holdAt = window.holdAt;
  return true;
}

// Whether `op` goes out now (withdrawn, gated, held); when it does, its send id is
// marked sent and `atc` holds this controller's callsign. Caller holds
// stateMutex.
bool ReadyToSend(FtgOp& op, std::string& atc) {
  const std::string key = FlightKey(op);
  if (op.kind == "route" && op.sendId != 0 && ftgSendIds.withdrawn.erase(op.sendId) > 0) {
    ReportFtgOpNotSent(op);
    return false;
  }
  const double now = NowSeconds();
  const bool fresh = HasFreshLightStatus(lightStatusStamps, op.icao, now);
  bool passedGate = false;
  if (op.kind == "window") {
    if (!PassWindowChecks(op, key, now, fresh)) return false;
    passedGate = true;
  }
  const bool runwayMatches = op.runwayRev != 0 && RunwayDataMatches(runwayDataRevisions, op.icao, op.runwayRev);
  const int hold = GetFtgOpHoldReason(op, op.flag, !op.edges.empty(), fresh, runwayMatches, passedGate);
  if (hold != 0) {
    if (op.kind == "window") {
      ftgWindowTables.windowRetryKeys.insert(key);
    } else {
      ftgRouteNotesIn[key] = hold == 1 ? kFtgHeldForLightStatus : kFtgHeldForRunwayData;
    }
    ReportFtgOpNotSent(op);
    return false;
  }
  MarkFtgSendIdSent(op.sendId);
  atc = myCallsign;
  return true;
}

// Step 10: what an accepted operation changes here at once. `rest` is the
// rest of the batch. Caller holds stateMutex.
void ApplyAccepted(const FtgOp& op, std::deque<FtgOp>::const_iterator rest, std::deque<FtgOp>::const_iterator end) {
  const std::string key = FlightKey(op);
  if (IsRouteWithEdges(op) && !op.flag) {
    ftgRoutesAccepted.emplace_back(key, op.sendId);
    const bool cancelWaits =
        HasQueuedFtgCancel(rest, end, op.icao, op.callsign) || HasQueuedFtgCancel(ftgOutbox, op.icao, op.callsign);
    if (!cancelWaits) {
      if (const auto state = ftgStateByAirport.find(op.icao); state != ftgStateByAirport.end()) {
        FtgServerState& served = state->second;
        served.routes[op.callsign] = op.edges;
        served.greens.insert(op.edges.begin(), op.edges.end());
        if (op.end >= 0.0) {
          served.ends[op.callsign] = op.end;
        } else {
          served.ends.erase(op.callsign);
        }
        if (const auto session = served.sessions.find(op.callsign); session != served.sessions.end()) {
          session->second.stop.clear();
        }
        ++changeCounter;
      }
      // Taken now: a state read before this moment may lack it.
      ftgRoutesLanded[key] = NowSeconds();
      ftgWindowTables.windowRetryKeys.insert(key);
    }
  }
  // A stop taken stays shown until the service's state has it, also when a
  // GO taken just before it had ended the mark; GO, a new route, a clear or
  // an end taken is the end of it.
  if (op.kind == "route" && op.flag) {
    ftgStopsUnseen.insert(key);
  } else if (op.kind == "route" || op.kind == "cancel") {
    ftgStopsUnseen.erase(key);
  }
  if (op.kind == "cancel" || (op.kind == "route" && (op.flag || op.edges.empty()))) ftgRoutesLanded.erase(key);
  if (op.kind == "route" || op.kind == "cancel") {
    ftgWindowTables.windowAcked.erase(key);
    ftgWindowTables.windowRetryAt.erase(key);
  }
  if (op.kind == "window") {
    ftgWindowTables.windowAcked[key] = FtgWindowAck{op.s0, op.s1, op.holdBar, op.holdAt, op.edges, op.rev, op.runwayRev};
    ftgWindowTables.windowRetryAt.erase(key);
  }
  if (IsRouteWithEdges(op)) {
    ftgRouteRunwayRevisions[key] = op.runwayRev;
  } else if (op.kind == "cancel" || (op.kind == "route" && !op.flag)) {
    ftgRouteRunwayRevisions.erase(key);
  }
  if (!op.sentReply.empty()) ftgChatReplies.push_back(op.sentReply);
}

// "the server is busy - try again in 30 s": for an operation held or
// refused while the service asks to wait `seconds` (rounded up); `status`,
// when not empty, is the answer that asked ("HTTP 429").
std::string BusyText(double seconds, const std::string& status = "") {
  std::string text = "the server is busy";
  if (!status.empty()) text += " (" + status + ")";
  return text + " - try again in " + std::to_string(static_cast<long long>(std::ceil(seconds))) + " s";
}

// A window waits at least until `until` (NowSeconds) before it goes again.
// Caller holds stateMutex.
void HoldWindowUntil(const std::string& key, double until) {
  FtgWindowRetry& retry = ftgWindowTables.windowRetryAt[key];
  retry.nextTry = std::max(retry.nextTry, until);
  ftgWindowTables.windowRetryKeys.insert(key);
}

// An operation not sent because the service asked to wait until `until`
// for its path. Caller holds stateMutex.
void HoldForServerWait(const FtgOp& op, double until, double now, std::vector<std::string>& log) {
  if (op.kind == "window") {
    HoldWindowUntil(FlightKey(op), until);
    return;
  }
  ReportFtgOpNotSent(op);
  AddFtgNotice(FtgOpChatName(op) + ": " + BusyText(until - now));
  log.push_back(FtgOpLogName(op) + " -> not sent (the service asked to wait)");
}

bool IsSuccessStatus(int status) { return status >= 200 && status <= 299; }

// "HTTP 409: no session": the status the service answered, with its own
// words when it gave some.
std::string StatusText(const FtgOpAnswer& answer, const FtgOpReply& reply) {
  std::string text = "HTTP " + std::to_string(reply.status);
  if (!answer.error.empty()) text += ": " + answer.error;
  return text;
}

// Why an operation did not go through, for the chat: the status the service
// answered with its words; or, where no readable answer came though the
// request went out, that the service may apply it all the same (its next
// state tells); `busyUntil` (0 none) is the end of the wait the service
// asked for with its answer.
std::string FailureText(const FtgOpAnswer& answer, const FtgOpReply& reply, double busyUntil, double now) {
  if (busyUntil > 0.0) return BusyText(busyUntil - now, StatusText(answer, reply));
  if (IsSuccessStatus(reply.status)) return "the answer was cut short - the service may have applied it";
  if (reply.status != 0) return "refused by the service (" + StatusText(answer, reply) + ")";
  if (!answer.error.empty()) return answer.error;
  if (reply.wentOut) return "no answer - the service may still apply it";
  return "failed (token / connection?)";
}

// What happened to a kept operation's try, for the chat.
std::string WhatHappened(const FtgOpAnswer& answer, const FtgOpReply& reply) {
  std::string what;
  if (reply.status == 0) {
    what = "no answer from the server";
  } else if (IsSuccessStatus(reply.status)) {
    what = "the server's answer was cut short";
  } else if (AsksToWait(reply.status, reply.retryAfter)) {
    what = "the server is busy";
  } else {
    what = "the server answered " + std::to_string(reply.status);
  }
  if (!answer.error.empty()) what += " (" + answer.error + ")";
  return what;
}

// Step 12: a refusal or failure; `busyUntil` is the end of the wait the
// service asked for with it (0 none). Caller holds stateMutex.
void ApplyRefused(const FtgOp& op, const FtgOpAnswer& answer, const FtgOpReply& reply, double busyUntil) {
  const std::string key = FlightKey(op);
  const double now = NowSeconds();
  bool tell = true;
  if (op.kind == "window") {
    tell = BackOffAfterFailure(ftgWindowTables.windowRetryAt[key], now);
    ftgWindowTables.windowRetryKeys.insert(key);
    if (busyUntil > 0.0) HoldWindowUntil(key, busyUntil);
  }
  if (tell) AddFtgNotice(FtgOpChatName(op) + ": " + FailureText(answer, reply, busyUntil, now));
  ReportFtgOpNotSent(op);
  if (op.kind == "route" && answer.revMismatch) {
    // The network is read again; a preview built on the old one is worthless.
    if (taxiNetworks.erase(op.icao) > 0) ++changeCounter;
    ftgPreviewInvalidated.exchange(true);
  }
}

// The batch's cancels and clears in ftgCancelsSending while the worker works
// through it: each stays there until the worker has moved past its
// operation, whether it went, was refused or was dropped, and whatever is
// left goes when the batch ends (also on a throw).
class CancelsOnTheirWay {
 public:
  // Caller holds stateMutex; `batch` outlives this and does not change.
  explicit CancelsOnTheirWay(const std::deque<FtgOp>& batch) : next_(batch.begin()), end_(batch.end()) {
    for (const FtgOp& op : batch) MarkFtgCancelOnItsWay(op);
  }
  ~CancelsOnTheirWay() {
    if (next_ == end_) return;
    std::lock_guard<std::mutex> lock(stateMutex);
    DoneBefore(end_);
  }
  CancelsOnTheirWay(const CancelsOnTheirWay&) = delete;
  CancelsOnTheirWay& operator=(const CancelsOnTheirWay&) = delete;

  // The operations before `next` are done with. Caller holds stateMutex.
  void DoneBefore(std::deque<FtgOp>::const_iterator next) {
    for (; next_ != next; ++next_) UnmarkFtgCancelOnItsWay(*next_);
  }

 private:
  std::deque<FtgOp>::const_iterator next_;
  std::deque<FtgOp>::const_iterator end_;
};

// Writes the lines gathered under the lock once it is let go.
void WriteLogLines(std::vector<std::string>& lines) {
  for (const std::string& line : lines) WriteLogLine(line);
  lines.clear();
}

bool IsKnownKind(const std::string& kind) {
  for (const char* known : {"request", "cancel", "route", "window", "handoff", "horesp", "adopt", "green"}) {
    if (kind == known) return true;
  }
  return false;
}

}  // namespace

std::optional<FtgOpRequest> BuildFtgOpRequest(const FtgOp& op, const std::string& atc) {
  if (!IsPlausibleAirportCode(op.icao)) return std::nullopt;
  const std::string base = "/api/ftg/" + op.icao;
  json body = json::object();
  std::string path;
  if (op.kind == "request" || op.kind == "cancel") {
    path = base + "/request";
    body["callsign"] = op.callsign;
    if (op.kind == "request") {
      body["atc"] = atc;
    } else {
      body["cancel"] = true;
    }
  } else if (op.kind == "route") {
    path = base + "/route";
    body["callsign"] = op.callsign;
    body["edges"] = op.edges;
    body["rev"] = op.rev;
    if (op.end >= 0.0) body["end"] = op.end;
    if (op.flag) body["stop"] = op.target.empty() ? std::string("stop") : op.target;
  } else if (op.kind == "window") {
    path = base + "/window";
    body["callsign"] = op.callsign;
    body["s0"] = op.s0;
    body["s1"] = op.s1;
    if (!op.holdBar.empty()) body["holdBar"] = op.holdBar;
  } else if (op.kind == "handoff") {
    path = base + "/handoff";
    body["callsign"] = op.callsign;
    body["atc"] = atc;
    if (op.flag) {
      body["cancel"] = true;
    } else {
      body["to"] = op.target;
    }
  } else if (op.kind == "horesp") {
    path = base + "/handoff/respond";
    body["callsign"] = op.callsign;
    body["accept"] = op.flag;
    body["atc"] = atc;
  } else if (op.kind == "adopt") {
    path = base + "/adopt";
    body["callsign"] = op.callsign;
    body["atc"] = atc;
  } else if (op.kind == "green") {
    path = base + "/greens";
    body[std::to_string(op.index)] = op.flag;
  } else {
    return std::nullopt;
  }
  body["v"] = pluginVersion;
  return FtgOpRequest{std::move(path), std::move(body)};
}

void RunFtgOutbox(const std::string& token, FtgOperationWaits& waits, const FtgOpPoster& post) {
  std::deque<FtgOp> batch;
  std::size_t fromKept = 0;
  std::optional<CancelsOnTheirWay> onTheirWay;
  std::vector<std::string> log;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    batch.swap(ftgOutbox);
    fromKept = TakeDueKeptFtgOps(waits, !token.empty(), batch, NowSeconds(), log);
    // Without a token the kept ones may just have been given up.
    if (token.empty()) EndFinishedKeptStreaks(waits);
    onTheirWay.emplace(batch);
  }
  WriteLogLines(log);
  if (batch.empty()) return;
  if (token.empty()) {
    bool controllersOwn = false;
    std::lock_guard<std::mutex> lock(stateMutex);
    AddFtgNotice(kFtgNoTokenNotice);
    for (const FtgOp& op : batch) {
      ReportFtgOpNotSent(op);
      controllersOwn = controllersOwn || op.kind != "window";
    }
    // The rolling window queues by itself; only the controller's own work
    // asks for a sign-in.
    if (controllersOwn) RaiseSignInPrompt();
    return;
  }
  const FtgOpPoster send = post ? post : [&token](const FtgOpRequest& request, FtgOpReply& reply) {
    return PostToService(request.path, request.body, reply.body, token, &reply.status, &reply.retryAfter,
                         &reply.wentOut);
  };

  // The paths on which the service asked a kept operation to wait this
  // pass, with when it goes again and why: the other kept ones of that path
  // wait with it instead of asking again. After any other failure each
  // kept one is tried on its own back-off.
  std::map<std::string, std::pair<double, std::string>> waitAsked;
  for (auto it = batch.begin(); it != batch.end(); ++it) {
    FtgOp& op = *it;
    const bool wasKept = static_cast<std::size_t>(it - batch.begin()) < fromKept;
    std::string atc;
    std::optional<FtgOpRequest> request;
    bool throughWait = false;
    bool replacedKept = false;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      onTheirWay->DoneBefore(it);
      if (serviceStop.load()) {
        // Unloading: what is left is not sent.
        for (auto left = it; left != batch.end(); ++left) ReportFtgOpNotSent(*left);
        return;
      }
      if (!IsKnownKind(op.kind)) {
        ReportFtgOpNotSent(op);
      } else if (ReadyToSend(op, atc)) {
        request = BuildFtgOpRequest(op, atc);
        if (!request) {
          // Not an airport code: no path can be made of it.
          ReportFtgOpNotSent(op);
          log.push_back("ftg " + op.kind + " @ " + CleanServiceText(op.icao) + " -> not sent (no airport code)");
        }
      }
      if (request && wasKept && waitAsked.count(request->path) > 0) {
        const auto& [at, why] = waitAsked.at(request->path);
        KeepFtgOp(waits, op, request->path, at, why, log);
        request.reset();
      } else if (request && !ServerWaitOver(waits.waits, request->path, NowSeconds())) {
        // The service asked for a pause on this path: only what takes
        // greens down goes before it ends.
        if (TakesFtgGreensDown(op)) {
          throughWait = true;
        } else {
          HoldForServerWait(op, waits.waits.until.at(request->path), NowSeconds(), log);
          request.reset();
        }
      }
      // The controller's newer word on the flight: what was kept for it
      // must not go after it, whatever its answer.
      if (request) replacedKept = DropKeptFtgOpsReplacedBy(waits, op);
    }
    WriteLogLines(log);
    if (!request) continue;

    FtgOpReply reply;
    const bool accepted = send(*request, reply);
    const double answeredAt = NowSeconds();
    const bool asksToWait = AsksToWait(reply.status, reply.retryAfter);
    // A stop let through a pause ends it once the service takes it; one
    // that fails otherwise leaves the pause to the others.
    if (!throughWait || asksToWait || IsSuccessStatus(reply.status)) {
      NoteServerAnswer(waits.waits, request->path, reply.status, reply.retryAfter, answeredAt, kFtgOperationWaitCap);
    }
    if (accepted) {
      std::lock_guard<std::mutex> lock(stateMutex);
      ApplyAccepted(op, std::next(it), batch.end());
      NoteFtgOpTaken(waits, op, request->path, answeredAt, wasKept);
    }
    if (!accepted || op.kind != "window") {
      WriteLogLine(FtgOpLogName(op) + " -> " +
                   (accepted ? std::string("ok") : "err (" + CleanServiceText(reply.body) + ")"));
    }
    if (!accepted) {
      bool showServed = false;
      const FtgOpAnswer answer = ReadFtgOpAnswer(reply.body);
      const auto wait = waits.waits.until.find(request->path);
      const double busyUntil = asksToWait && wait != waits.waits.until.end() ? wait->second : 0.0;
      {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (TakesFtgGreensDown(op) && !RefusedForGood(reply.status)) {
          // Busy, failing or silent: a stop is a state, sent again until
          // the service has it.
          const std::string why = WhatHappened(answer, reply);
          const double at = NextKeptFtgTry(waits, op, asksToWait ? reply.retryAfter : 0, answeredAt);
          KeepFtgOp(waits, op, request->path, at, why, log);
          if (wasKept && asksToWait) waitAsked[request->path] = {at, why};
        } else {
          ApplyRefused(op, answer, reply, busyUntil);
          // Neither what it showed at once (a stop, clear or end) nor the
          // kept one it replaced holds: the flight shows what the service
          // has.
          showServed = replacedKept || TakesFtgGreensDown(op);
          if (showServed) ftgFlightsAsServed.insert(FlightKey(op));
        }
      }
      WriteLogLines(log);
      if (showServed) WakePollThread();
    }
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  EndFinishedKeptStreaks(waits);
}
