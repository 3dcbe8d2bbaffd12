#include "service/ftg_outbox.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http/reply_cap.h"
#include "service/ftg_kept_ops.h"
#include "service/post_to_service.h"
#include "service/reply_caps.h"
#include "service/sign_in_prompt.h"
#include "state/ftg_outbox.h"
#include "state/ftg_state_apply.h"
#include "state/ftg_words.h"
#include "state/keys.h"
#include "state/map_status.h"
#include "state/shared_state.h"
#include "state/taxi_network.h"
#include "util/log.h"
#include "util/product.h"
#include "util/service_text.h"

namespace {

using nlohmann::json;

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

// What becomes of an operation taken from the queue.
enum class Readiness {
  kGo,     // it goes out now
  kNot,    // it does not go (withdrawn, held, overtaken): dropped with its report
  kLater,  // it waits for the next pass (an emergency stop of its flight is on its way)
};

// Whether `op` goes out now; when it does, its send id is marked sent and
// `atc` holds this controller's callsign. Caller holds stateMutex.
Readiness ReadyToSend(FtgOp& op, std::string& atc, std::vector<std::string>& log) {
  const std::string key = FtgOpFlightKey(op);
  if (op.kind == "route" && op.sendId != 0 && ftgSendIds.withdrawn.erase(op.sendId) > 0) {
    ReportFtgOpNotSent(op);
    return Readiness::kNot;
  }
  // The controller's newest word on the flight stands: a route a newer word
  // overtook must not light the greens again, nor a window those a stop,
  // clear or end took down.
  if (op.word != 0 && IsRouteWithEdges(op) && !op.flag && !IsNewestFtgWord(op)) {
    ReportFtgOpNotSent(op);
    log.push_back(FtgOpLogName(op) + " -> not sent (a newer word on the flight came after it)");
    return Readiness::kNot;
  }
  const FtgWord* newest = NewestFtgWord(key);
  if (op.kind == "window" && newest != nullptr && newest->kind != FtgWordKind::kRoute) return Readiness::kNot;
  // A newer word going out before the emergency stop is answered could land
  // first and be undone by it.
  if (const auto sending = ftgUrgentStopsSending.find(key);
      sending != ftgUrgentStopsSending.end() && op.word > sending->second) {
    return Readiness::kLater;
  }
  const double now = NowSeconds();
  const bool fresh = HasFreshLightStatus(lightStatusStamps, op.icao, now);
  bool passedGate = false;
  if (op.kind == "window") {
    if (!PassWindowChecks(op, key, now, fresh)) return Readiness::kNot;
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
    return Readiness::kNot;
  }
  MarkFtgSendIdSent(op.sendId);
  atc = myCallsign;
  return Readiness::kGo;
}

// Step 10: what an accepted operation changes here at once, the service
// having been seen to take it at `now`. `rest` is the rest of the batch.
// Caller holds stateMutex.
void ApplyAccepted(const FtgOp& op, std::deque<FtgOp>::const_iterator rest, std::deque<FtgOp>::const_iterator end,
                   double now) {
  const std::string key = FtgOpFlightKey(op);
  if (IsRouteWithEdges(op) && !op.flag) {
    ftgRoutesAccepted.emplace_back(key, op.sendId);
    // Shown lit only while it is the controller's newest word on the flight.
    const bool newest = op.word == 0 || NoteFtgWordTaken(op, now);
    const bool cancelWaits =
        HasQueuedFtgCancel(rest, end, op.icao, op.callsign) || HasQueuedFtgCancel(ftgOutbox, op.icao, op.callsign);
    if (newest && !cancelWaits) {
      if (const auto state = ftgStateByAirport.find(op.icao); state != ftgStateByAirport.end()) {
        ShowFtgRoute(state->second, op.callsign, op.edges, op.end);
        ++changeCounter;
      }
      ftgWindowTables.windowRetryKeys.insert(key);
    }
  } else {
    NoteFtgWordTaken(op, now);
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
    HoldWindowUntil(FtgOpFlightKey(op), until);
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
  if (!answer.error.empty()) {
    text += ": " + answer.error;
  } else if (answer.notDone) {
    text += ": not done";
  }
  return text;
}

// Why an operation did not go through, for the chat: the status the service
// answered with its words; or, where no readable answer came though the
// request went out, that the service may apply it all the same (its next
// state tells); `busyUntil` (0 none) is the end of the wait the service
// asked for with its answer.
std::string FailureText(const FtgOpAnswer& answer, const FtgOpReply& reply, double busyUntil, double now) {
  if (busyUntil > 0.0) return BusyText(busyUntil - now, StatusText(answer, reply));
  if (IsSuccessStatus(reply.status) && !answer.notDone) {
    return "the answer was cut short - the service may have applied it";
  }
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
// service asked for with it (0 none); `more` is added to the chat's line.
// Caller holds stateMutex.
void ApplyRefused(const FtgOp& op, const FtgOpAnswer& answer, const FtgOpReply& reply, double busyUntil,
                  const std::string& more = "") {
  const std::string key = FtgOpFlightKey(op);
  const double now = NowSeconds();
  bool tell = true;
  if (op.kind == "window") {
    tell = BackOffAfterFailure(ftgWindowTables.windowRetryAt[key], now);
    ftgWindowTables.windowRetryKeys.insert(key);
    if (busyUntil > 0.0) HoldWindowUntil(key, busyUntil);
  }
  if (tell) AddFtgNotice(FtgOpChatName(op) + ": " + FailureText(answer, reply, busyUntil, now) + more);
  ReportFtgOpNotSent(op);
  if (op.kind == "route" && answer.revMismatch) {
    // The network is read again; a preview built on the old one is worthless.
    if (taxiNetworks.erase(op.icao) > 0) ++changeCounter;
    ftgPreviewInvalidated.exchange(true);
  }
}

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

// One operation posted, and its answer.
struct PostedFtgOp {
  FtgOp op;
  FtgOpRequest request;
  bool wasKept = false;      // a kept one's try
  bool throughWait = false;  // let through a wait the service asked for on its path
  std::vector<KeptFtgOp> replaced;  // the kept ones of its flight it replaced
  FtgOpReply reply;
  bool accepted = false;
  double answeredAt = 0.0;
};

// The kept operations of a path that wait, this pass, with one whose try the
// service asked to wait or did not answer: when they go again, and why.
using PathWaits = std::map<std::string, std::pair<double, std::string>>;

// Books the answer of `posted`: the service's wait on its path, what the
// service took or refused, a stop, clear or end kept, the flight shown as
// the service has it where the word did not take. `rest` to `end` are the
// operations after it. `pathWaits`, when given, gets the path of a kept
// one the service asked to wait or did not answer. Takes stateMutex itself;
// the caller must not hold it. True when the poll thread must show a flight
// again.
bool SettlePostedOp(FtgOperationWaits& waits, const PostedFtgOp& posted, std::deque<FtgOp>::const_iterator rest,
                    std::deque<FtgOp>::const_iterator end, PathWaits* pathWaits, std::vector<std::string>& log) {
  const FtgOp& op = posted.op;
  const FtgOpReply& reply = posted.reply;
  const std::string& path = posted.request.path;
  const FtgOpAnswer answer = ReadFtgOpAnswer(reply.body);
  // A 2xx whose answer says it did not do it is a refusal.
  const bool done = posted.accepted && !answer.notDone;
  const bool asksToWait = AsksToWait(reply.status, reply.retryAfter);
  // A whole answer tells what became of it, whatever its status; none, or
  // one cut short, leaves it in doubt.
  const bool outcomeKnown = reply.status != 0 && (posted.accepted || !IsSuccessStatus(reply.status));
  bool showServed = false;
  std::lock_guard<std::mutex> lock(stateMutex);
  // A stop let through a pause ends it once the service takes it; one that
  // fails otherwise leaves the pause to the others.
  if (!posted.throughWait || asksToWait || IsSuccessStatus(reply.status)) {
    NoteServerAnswer(waits.waits, path, reply.status, reply.retryAfter, posted.answeredAt, kFtgOperationWaitCap);
  }
  NoteFtgWordEnded(op, outcomeKnown, posted.answeredAt);
  if (done) {
    ApplyAccepted(op, rest, end, posted.answeredAt);
    NoteFtgOpTaken(waits, op, path, posted.answeredAt, posted.wasKept);
  }
  if (!done || op.kind != "window") {
    log.push_back(FtgOpLogName(op) + " -> " + (done ? std::string("ok") : "err (" + CleanServiceText(reply.body) + ")"));
  }
  if (!done) {
    const auto wait = waits.waits.until.find(path);
    const double busyUntil = asksToWait && wait != waits.waits.until.end() ? wait->second : 0.0;
    const bool forGood = RefusedForGood(reply.status) || answer.notDone;
    if (TakesFtgGreensDown(op) && !forGood) {
      // Busy, failing or silent: a stop is a state, sent again until the
      // service has it.
      const std::string why = WhatHappened(answer, reply);
      const double at = NextKeptFtgTry(waits, op, asksToWait ? reply.retryAfter : 0, posted.answeredAt);
      KeepFtgOp(waits, op, path, at, why, log);
      // The others of its path wait with it rather than each wait for
      // their own answer that will not come.
      if (pathWaits && posted.wasKept && (asksToWait || reply.status == 0)) (*pathWaits)[path] = {at, why};
    } else {
      const bool forgotten = ForgetFtgWord(op);
      // A stop, clear or end refused for good that replaced one kept for
      // its flight leaves what that one asked still wanted: it is kept again.
      const auto back = std::find_if(posted.replaced.begin(), posted.replaced.end(), [&](const KeptFtgOp& kept) {
        return forGood && TakesFtgGreensDown(op) && TakesFtgGreensDown(kept.op);
      });
      if (back != posted.replaced.end()) {
        ApplyRefused(op, answer, reply, busyUntil,
                     " - " + KeptFtgOpName(back->op) + " is kept and sent again until the service takes it");
        waits.kept.push_back({back->op, back->path, posted.answeredAt});
        RestoreFtgWord(back->op);
      } else {
        ApplyRefused(op, answer, reply, busyUntil);
        // Neither what it showed at once (a stop, clear or end) nor the
        // kept one it replaced holds: the flight shows what the service
        // has.
        showServed = (forgotten && TakesFtgGreensDown(op)) || !posted.replaced.empty();
        if (showServed) ftgFlightsAsServed.insert(FtgOpFlightKey(op));
      }
    }
  }
  // An emergency stop that went out while this route's request ran may have
  // landed before it: it goes again.
  if (op.word != 0 && IsRouteWithEdges(op) && !op.flag) {
    const auto again = ftgStopsToSendAgain.find(FtgOpFlightKey(op));
    if (again != ftgStopsToSendAgain.end() && again->second > op.word) {
      FtgOp stop;
      stop.kind = "route";
      stop.icao = op.icao;
      stop.callsign = op.callsign;
      stop.flag = true;
      stop.word = again->second;
      ftgStopsToSendAgain.erase(again);
      ftgUrgentOutbox.push_back(std::move(stop));
      WakeFtgStopLane();
      log.push_back(FtgOpLogName(op) + ": the emergency stop after it goes again - it may have landed before it");
    }
  }
  return showServed;
}

// Sends every request of `posts` with `send`, up to kFtgStopsAtOnce at a
// time, each on a thread of its own but the last, and stamps its answer.
// Never throws: a thread that cannot start leaves its request to the caller's
// thread.
inline constexpr std::size_t kFtgStopsAtOnce = 8;
void PostTogether(std::vector<PostedFtgOp>& posts, const FtgOpPoster& send) {
  const auto postOne = [&send](PostedFtgOp& posted) {
    const HttpReplyCapScope answers(kFtgReplyCap);
    try {
      posted.accepted = send(posted.request, posted.reply);
    } catch (...) {
      posted.accepted = false;
      posted.reply = FtgOpReply{};
    }
    posted.answeredAt = NowSeconds();
  };
  for (std::size_t first = 0; first < posts.size(); first += kFtgStopsAtOnce) {
    const std::size_t last = std::min(posts.size(), first + kFtgStopsAtOnce);
    std::vector<std::thread> threads;
    for (std::size_t i = first; i + 1 < last; ++i) {
      try {
        threads.emplace_back(postOne, std::ref(posts[i]));
      } catch (...) {
        postOne(posts[i]);
      }
    }
    postOne(posts[last - 1]);
    for (std::thread& thread : threads) thread.join();
  }
}

// `post`, or the service itself with `token` when none is given.
FtgOpPoster PosterOr(const FtgOpPoster& post, const std::string& token) {
  if (post) return post;
  return [token](const FtgOpRequest& request, FtgOpReply& reply) {
    return PostToService(request.path, request.body, reply.body, token, &reply.status, &reply.retryAfter,
                         &reply.wentOut);
  };
}

// What is left of a batch from `from` on, and the operations put off for a
// later pass, are not sent. Caller holds stateMutex.
void ReportLeftNotSent(std::deque<FtgOp>::const_iterator from, std::deque<FtgOp>::const_iterator end,
                       const std::deque<FtgOp>& later) {
  for (; from != end; ++from) ReportFtgOpNotSent(*from);
  for (const FtgOp& op : later) ReportFtgOpNotSent(op);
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
  std::vector<std::string> log;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    batch.swap(ftgOutbox);
    fromKept = TakeDueKeptFtgOps(waits, !token.empty(), batch, NowSeconds(), log);
    // Without a token the kept ones may just have been given up.
    if (token.empty()) EndFinishedKeptStreaks(waits);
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
    WakePollThread();
    return;
  }
  const FtgOpPoster send = PosterOr(post, token);

  // The paths on which a kept operation's try met a wait the service asked
  // for, or no answer, this pass, with when it goes again and why: the
  // other kept ones of that path wait with it instead of asking again.
  // After any other failure each kept one is tried on its own back-off.
  PathWaits pathWaits;
  // Operations of flights whose emergency stop is on its way: they go at
  // the next pass, in their order.
  std::deque<FtgOp> later;
  auto it = batch.begin();
  // Should a post throw, what is left of the batch is not sent: its words
  // no longer hold.
  const struct LeftOnThrow {
    const std::deque<FtgOp>::iterator& at;
    const std::deque<FtgOp>& batch;
    const std::deque<FtgOp>& later;
    const int throwing = std::uncaught_exceptions();
    ~LeftOnThrow() {
      if (std::uncaught_exceptions() <= throwing) return;
      std::lock_guard<std::mutex> lock(stateMutex);
      ReportLeftNotSent(at, batch.end(), later);
    }
  } leftOnThrow{it, batch, later};
  for (; it != batch.end(); ++it) {
    FtgOp& op = *it;
    PostedFtgOp posted;
    posted.wasKept = static_cast<std::size_t>(it - batch.begin()) < fromKept;
    std::string atc;
    std::optional<FtgOpRequest> request;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      if (serviceStop.load()) {
        // Unloading: what is left is not sent.
        ReportLeftNotSent(it, batch.end(), later);
        return;
      }
      Readiness ready = Readiness::kNot;
      if (!IsKnownKind(op.kind)) {
        ReportFtgOpNotSent(op);
      } else {
        ready = ReadyToSend(op, atc, log);
      }
      if (ready == Readiness::kLater) later.push_back(op);
      if (ready == Readiness::kGo) {
        request = BuildFtgOpRequest(op, atc);
        if (!request) {
          // Not an airport code: no path can be made of it.
          ReportFtgOpNotSent(op);
          log.push_back("ftg " + op.kind + " @ " + CleanServiceText(op.icao) + " -> not sent (no airport code)");
        }
      }
      if (request && posted.wasKept && pathWaits.count(request->path) > 0) {
        const auto& [at, why] = pathWaits.at(request->path);
        KeepFtgOp(waits, op, request->path, at, why, log);
        request.reset();
      } else if (request && !ServerWaitOver(waits.waits, request->path, NowSeconds())) {
        // The service asked for a pause on this path: only what takes
        // greens down goes before it ends.
        if (TakesFtgGreensDown(op)) {
          posted.throughWait = true;
        } else {
          HoldForServerWait(op, waits.waits.until.at(request->path), NowSeconds(), log);
          request.reset();
        }
      }
      if (request) {
        // The controller's newer word on the flight: what was kept for it
        // must not go after it, whatever its answer.
        posted.replaced = DropKeptFtgOpsReplacedBy(waits, op);
        NoteFtgWordWentOut(op, UtcClockText());
      }
    }
    WriteLogLines(log);
    if (!request) continue;

    posted.op = op;
    posted.request = std::move(*request);
    posted.accepted = send(posted.request, posted.reply);
    posted.answeredAt = NowSeconds();
    const bool showServed = SettlePostedOp(waits, posted, std::next(it), batch.end(), &pathWaits, log);
    WriteLogLines(log);
    if (showServed) WakePollThread();
  }
  std::lock_guard<std::mutex> lock(stateMutex);
  ftgOutbox.insert(ftgOutbox.begin(), later.begin(), later.end());
  EndFinishedKeptStreaks(waits);
}

void RunFtgUrgentStops(const std::string& token, FtgOperationWaits& waits, const FtgOpPoster& post) {
  std::deque<FtgOp> batch;
  std::vector<PostedFtgOp> posts;
  std::vector<std::string> log;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (ftgUrgentOutbox.empty()) return;
    batch.swap(ftgUrgentOutbox);
    if (token.empty()) {
      // The worker's phase tells that a token is wanted, and keeps them as
      // it keeps any stop.
      ftgOutbox.insert(ftgOutbox.begin(), batch.begin(), batch.end());
      return;
    }
    const std::string atc = myCallsign;
    for (const FtgOp& op : batch) {
      // A newer word of the flight came since: it stands.
      if (IsOvertakenFtgWord(op)) continue;
      std::optional<FtgOpRequest> request = BuildFtgOpRequest(op, atc);
      if (!request) {
        ReportFtgOpNotSent(op);
        continue;
      }
      PostedFtgOp posted;
      posted.op = op;
      posted.request = std::move(*request);
      // Goes through any wait the service asked for: it takes greens down.
      posted.throughWait = !ServerWaitOver(waits.waits, posted.request.path, NowSeconds());
      posted.replaced = DropKeptFtgOpsReplacedBy(waits, op);
      ftgUrgentStopsSending[FtgOpFlightKey(op)] = op.word;
      if (FtgRouteOnItsWay(FtgOpFlightKey(op), op.word)) ftgStopsToSendAgain[FtgOpFlightKey(op)] = op.word;
      NoteFtgWordWentOut(op, UtcClockText());
      posts.push_back(std::move(posted));
    }
  }
  if (posts.empty()) return;
  const FtgOpPoster send = PosterOr(post, token);
  PostTogether(posts, send);
  bool showServed = false;
  const std::deque<FtgOp> none;
  for (const PostedFtgOp& posted : posts) {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      const auto sending = ftgUrgentStopsSending.find(FtgOpFlightKey(posted.op));
      if (sending != ftgUrgentStopsSending.end() && sending->second == posted.op.word) {
        ftgUrgentStopsSending.erase(sending);
      }
    }
    showServed = SettlePostedOp(waits, posted, none.end(), none.end(), nullptr, log) || showServed;
  }
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    EndFinishedKeptStreaks(waits);
  }
  WriteLogLines(log);
  if (showServed) WakePollThread();
}
