#include "service/ftg_outbox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>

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

// "ftg <kind> <callsign> @ <ICAO>", how the log names an operation.
std::string LogName(const FtgOp& op) {
  return "ftg " + op.kind + (op.callsign.empty() ? "" : " " + CleanServiceText(op.callsign)) + " @ " + op.icao;
}

bool IsRouteWithEdges(const FtgOp& op) { return op.kind == "route" && !op.edges.empty(); }

void ReportNotSent(const FtgOp& op) {
  // A stop that did not go: the service's next state is the truth again.
  if (op.kind == "route" && op.flag) ftgStopsUnseen.erase(FlightKey(op));
  if (op.sendId != 0) ftgRoutesFailed.emplace_back(FlightKey(op), op.sendId);
}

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
    ReportNotSent(op);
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
    ReportNotSent(op);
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
// refused while the service asks to wait `seconds` (rounded up).
std::string BusyText(double seconds) {
  return "the server is busy - try again in " + std::to_string(static_cast<long long>(std::ceil(seconds))) + " s";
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
void HoldForServerWait(const FtgOp& op, double until, double now, const std::string& keptNotice) {
  if (op.kind == "window") {
    HoldWindowUntil(FlightKey(op), until);
    return;
  }
  ReportNotSent(op);
  // Word of kept stops the chat has yet to show stays.
  if (keptNotice.empty() || ftgNotice != keptNotice) {
    ftgNotice = "FTG " + op.kind + " @ " + op.icao + ": " + BusyText(until - now);
  }
  WriteLogLine(LogName(op) + " -> not sent (the service asked to wait)");
}

// Why an operation did not go through, for the chat: the service's own
// words; or, where no readable answer came though the request went out,
// that the service may apply it all the same (its next state tells).
std::string FailureText(const FtgOpAnswer& answer, const FtgOpReply& reply) {
  if (!answer.error.empty()) return answer.error;
  if (reply.status >= 200 && reply.status <= 299) return "the answer was cut short - the service may have applied it";
  if (reply.status == 0 && reply.wentOut) return "no answer - the service may still apply it";
  return "failed (token / connection?)";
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
  if (tell) {
    std::string why = FailureText(answer, reply);
    if (busyUntil > 0.0) why = BusyText(busyUntil - now) + (answer.error.empty() ? "" : " (" + answer.error + ")");
    ftgNotice = "FTG " + op.kind + " @ " + op.icao + ": " + why;
  }
  ReportNotSent(op);
  if (op.kind == "route" && answer.revMismatch) {
    // The network is read again; a preview built on the old one is worthless.
    if (taxiNetworks.erase(op.icao) > 0) ++changeCounter;
    ftgPreviewInvalidated.exchange(true);
  }
}

// A cancel or clear on its way, or kept, holds one mark in ftgCancelsSending:
// a state read meanwhile may have been made before the service had it.
// Caller holds stateMutex.
void MarkCancelOnItsWay(const FtgOp& op) {
  if (CancelsFtgFlight(op)) ftgCancelsSending.insert(FlightKey(op));
}
void UnmarkCancelOnItsWay(const FtgOp& op) {
  if (!CancelsFtgFlight(op)) return;
  if (const auto mark = ftgCancelsSending.find(FlightKey(op)); mark != ftgCancelsSending.end()) {
    ftgCancelsSending.erase(mark);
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
    for (const FtgOp& op : batch) MarkCancelOnItsWay(op);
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
    for (; next_ != next; ++next_) UnmarkCancelOnItsWay(*next_);
  }

 private:
  std::deque<FtgOp>::const_iterator next_;
  std::deque<FtgOp>::const_iterator end_;
};

// Drops the kept operation of the flight of `op`, if there is one. Caller
// holds stateMutex.
void ForgetKept(FtgOperationWaits& waits, const FtgOp& op) {
  const std::string key = FlightKey(op);
  std::erase_if(waits.kept, [&key](const KeptFtgOp& kept) {
    if (FlightKey(kept.op) != key) return false;
    UnmarkCancelOnItsWay(kept.op);
    return true;
  });
}

// Keeps a stop or clear the service refused with a wait on `path` until
// `until`, in place of an older one of its flight; it stays shown as sent
// (ftgStopsUnseen, ftgCancelsSending). The controller hears of the first one
// kept on a path. Caller holds stateMutex.
void Keep(FtgOperationWaits& waits, const FtgOp& op, const std::string& path, const std::string& token, bool tell,
          double until, double now) {
  tell = tell && std::none_of(waits.kept.begin(), waits.kept.end(),
                              [&path](const KeptFtgOp& kept) { return kept.path == path; });
  ForgetKept(waits, op);
  MarkCancelOnItsWay(op);
  waits.kept.push_back({op, path});
  waits.keptToken = token;
  if (tell) {
    ftgNotice = "FTG " + op.kind + " @ " + op.icao + ": the server is busy - stops and clears are kept and go out in " +
                std::to_string(static_cast<long long>(std::ceil(until - now))) + " s";
    waits.keptNotice = ftgNotice;
  }
  WriteLogLine(LogName(op) + " -> kept until the service's wait is over");
}

// Puts the kept operations whose wait is over, in their order, in front of
// `batch`; under another token every kept one is dropped as not sent.
// Returns how many went in front. Caller holds stateMutex.
std::size_t TakeDueKept(FtgOperationWaits& waits, const std::string& token, std::deque<FtgOp>& batch, double now) {
  if (waits.kept.empty()) return 0;
  if (token != waits.keptToken) {
    for (const KeptFtgOp& kept : waits.kept) {
      UnmarkCancelOnItsWay(kept.op);
      ReportNotSent(kept.op);
      WriteLogLine(LogName(kept.op) + " -> not sent (the token changed while it waited)");
    }
    waits.kept.clear();
    return 0;
  }
  std::deque<FtgOp> due;
  std::erase_if(waits.kept, [&](KeptFtgOp& kept) {
    if (!ServerWaitOver(waits.waits, kept.path, now)) return false;
    // The batch marks it again, under this same lock.
    UnmarkCancelOnItsWay(kept.op);
    due.push_back(std::move(kept.op));
    return true;
  });
  batch.insert(batch.begin(), std::make_move_iterator(due.begin()), std::make_move_iterator(due.end()));
  return due.size();
}

bool IsKnownKind(const std::string& kind) {
  for (const char* known : {"request", "cancel", "route", "window", "handoff", "horesp", "adopt", "green"}) {
    if (kind == known) return true;
  }
  return false;
}

}  // namespace

bool TakesFtgGreensDown(const FtgOp& op) { return op.kind == "route" && (op.flag || op.edges.empty()); }

std::optional<double> NextKeptFtgOpAt(const FtgOperationWaits& waits) {
  std::optional<double> first;
  for (const KeptFtgOp& kept : waits.kept) {
    const auto wait = waits.waits.until.find(kept.path);
    const double at = wait == waits.waits.until.end() ? 0.0 : wait->second;
    if (!first || at < *first) first = at;
  }
  return first;
}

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
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    batch.swap(ftgOutbox);
    fromKept = TakeDueKept(waits, token, batch, NowSeconds());
    onTheirWay.emplace(batch);
  }
  if (batch.empty()) return;
  if (token.empty()) {
    bool controllersOwn = false;
    std::lock_guard<std::mutex> lock(stateMutex);
    ftgNotice = kFtgNoTokenNotice;
    for (const FtgOp& op : batch) {
      ReportNotSent(op);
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

  for (auto it = batch.begin(); it != batch.end(); ++it) {
    FtgOp& op = *it;
    const bool wasKept = static_cast<std::size_t>(it - batch.begin()) < fromKept;
    std::string atc;
    std::optional<FtgOpRequest> request;
    bool throughWait = false;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      onTheirWay->DoneBefore(it);
      if (serviceStop.load()) {
        // Unloading: what is left is not sent.
        for (auto left = it; left != batch.end(); ++left) ReportNotSent(*left);
        return;
      }
      if (!IsKnownKind(op.kind)) {
        ReportNotSent(op);
        continue;
      }
      if (!ReadyToSend(op, atc)) continue;
      request = BuildFtgOpRequest(op, atc);
      if (!request) {
        // Not an airport code: no path can be made of it.
        ReportNotSent(op);
        WriteLogLine("ftg " + op.kind + " @ " + CleanServiceText(op.icao) + " -> not sent (no airport code)");
        continue;
      }
      // The service asked for a pause on this path: only what takes greens
      // down goes before it ends.
      if (const auto wait = waits.waits.until.find(request->path);
          wait != waits.waits.until.end() && !ServerWaitOver(waits.waits, request->path, NowSeconds())) {
        if (wasKept) {
          // Another kept one of this path was refused again just now.
          Keep(waits, op, request->path, token, false, wait->second, NowSeconds());
          continue;
        }
        if (!TakesFtgGreensDown(op)) {
          HoldForServerWait(op, wait->second, NowSeconds(), waits.keptNotice);
          continue;
        }
        throughWait = true;
      }
    }

    FtgOpReply reply;
    const bool accepted = send(*request, reply);
    const double answeredAt = NowSeconds();
    const bool asksToWait = AsksToWait(reply.status, reply.retryAfter);
    // A stop let through a pause leaves the pause to the others.
    if (!throughWait || asksToWait) {
      NoteServerAnswer(waits.waits, request->path, reply.status, reply.retryAfter, answeredAt);
    }
    if (accepted) {
      std::lock_guard<std::mutex> lock(stateMutex);
      ApplyAccepted(op, std::next(it), batch.end());
      // The service has a newer word on the flight than the kept one.
      if (op.kind == "route" || op.kind == "cancel") ForgetKept(waits, op);
    }
    if (!accepted || op.kind != "window") {
      WriteLogLine(LogName(op) + " -> " +
                   (accepted ? std::string("ok") : "err (" + CleanServiceText(reply.body) + ")"));
    }
    if (!accepted) {
      const FtgOpAnswer answer = ReadFtgOpAnswer(reply.body);
      const auto wait = waits.waits.until.find(request->path);
      const double busyUntil = asksToWait && wait != waits.waits.until.end() ? wait->second : 0.0;
      std::lock_guard<std::mutex> lock(stateMutex);
      if (busyUntil > 0.0 && TakesFtgGreensDown(op)) {
        Keep(waits, op, request->path, token, !wasKept, busyUntil, answeredAt);
      } else {
        ApplyRefused(op, answer, reply, busyUntil);
      }
    }
  }
}
