#include "platform/http/async_lane.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/http/answer_watch.h"
#include "platform/http/async_request.h"
#include "platform/http/async_session.h"
#include "platform/http/completion_hook.h"
#include "platform/http/http_abort.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/http_route.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/reply_headers.h"
#include "platform/http/request_headers.h"
#include "platform/http/tls_refusal.h"

namespace {

constexpr int kDefaultTimeoutSeconds = 4;
constexpr int kLaneRetryAfterCapSeconds = 60;
constexpr int kDrainGraceSeconds = 2;

using RequestPtr = std::shared_ptr<AsyncRequest>;

// Whether a completion queued now may call the hook: not once the lane shuts
// down or the plug-in unloads. Counts the call, so shutdown waits for it.
// Caller holds the lane mutex.
bool ClaimHookCall(AsyncLaneState& lane) {
  if (lane.stopping || HttpTransfersAborted()) return false;
  ++lane.hookCalls;
  return true;
}

// Calls the hook for a call claimed by ClaimHookCall. Takes the lane mutex
// after the call; the caller holds no lock.
void RunClaimedHook(AsyncLaneState& lane) {
  // Given back however the call ends, so a shutdown never waits for a hook
  // that threw.
  struct Claimed {
    AsyncLaneState& lane;
    ~Claimed() {
      std::lock_guard<std::mutex> lock(lane.mutex);
      --lane.hookCalls;
      lane.drained.notify_all();
    }
  } claimed{lane};
  CallCompletionHook();
}

// Queues the request's one completion. Caller holds the lane mutex.
bool EnqueueCompletion(AsyncRequest& request, std::string body, int closing) {
  if (request.enqueued) return false;
  request.enqueued = true;
  request.lane->completions.push_back(
      AsyncCompletion{request.id, request.ok, request.status, request.retryAfter, closing, std::move(body)});
  return true;
}

// Ends the request as finished (kAsyncFinished, its completion queued) or
// cancelled (kAsyncCancelled, the completion comes when its handle closes).
// True when a completion was newly queued. Caller holds the lane mutex.
bool RetireAsyncRequest(const RequestPtr& request, int finalState, std::string body = {}) {
  AsyncLaneState& lane = *request->lane;
  request->state = finalState;
  if (lane.current == request) lane.current = nullptr;
  lane.retiring.push_back(request);
  return finalState == kAsyncFinished && EnqueueCompletion(*request, std::move(body), 0);
}

// A request that never reached the engine: its completion is queued at once
// and nothing will ever name it again. Takes the lane mutex.
int AbortAsyncStart(const RequestPtr& request) {
  AsyncLaneState& lane = *request->lane;
  bool hook = false;
  {
    std::lock_guard<std::mutex> lock(lane.mutex);
    request->ok = 0;
    request->status = 0;
    request->state = kAsyncFinished;
    if (lane.current == request) lane.current = nullptr;
    if (EnqueueCompletion(*request, {}, 0)) hook = ClaimHookCall(lane);
  }
  if (request->handle) curl_easy_cleanup(request->handle);
  request->handle = nullptr;
  request->handleClosed = true;
  if (hook) RunClaimedHook(lane);
  return request->id;
}

// The whole body arrived. False when the request was not reading a body
// (cancelled, or no final response came). Takes the lane mutex.
bool CompleteAsyncRequest(const RequestPtr& request) {
  AsyncLaneState& lane = *request->lane;
  bool hook = false;
  {
    std::lock_guard<std::mutex> lock(lane.mutex);
    if (request->state != kAsyncReading) return false;
    request->ok = request->status >= 200 && request->status <= 299 ? 1 : 0;
    std::string body = request->ok ? std::move(request->transfer.body) : std::string();
    if (RetireAsyncRequest(request, kAsyncFinished, std::move(body))) hook = ClaimHookCall(lane);
  }
  if (hook) RunClaimedHook(lane);
  return true;
}

// Any failure before the end of the body: status and Retry-After keep what
// was read. Takes the lane mutex.
void FailAsyncRequest(const RequestPtr& request) {
  AsyncLaneState& lane = *request->lane;
  bool hook = false;
  {
    std::lock_guard<std::mutex> lock(lane.mutex);
    if (request->state >= kAsyncFinished) return;
    request->ok = 0;
    if (RetireAsyncRequest(request, kAsyncFinished)) hook = ClaimHookCall(lane);
  }
  if (hook) RunClaimedHook(lane);
}

// The handle is gone: a request that queued nothing yet (a cancelled one)
// queues its closing completion now; then it leaves the lane. Takes the lane
// mutex.
void CloseAsyncRequestState(AsyncRequest& request) {
  AsyncLaneState& lane = *request.lane;
  bool hook = false;
  {
    std::lock_guard<std::mutex> lock(lane.mutex);
    if (!request.enqueued) {
      request.ok = 0;
      request.status = 0;
      request.retryAfter = 0;
      if (EnqueueCompletion(request, {}, 1)) hook = ClaimHookCall(lane);
    }
    if (lane.current.get() == &request) lane.current = nullptr;
    auto& retiring = lane.retiring;
    retiring.erase(std::remove_if(retiring.begin(), retiring.end(),
                                  [&request](const RequestPtr& r) { return r.get() == &request; }),
                   retiring.end());
    lane.drained.notify_all();
  }
  if (hook) RunClaimedHook(lane);
}

// --- libcurl callbacks of a lane request (engine thread) --------------------

// The connection is ready and the request goes out: waiting for the answer.
int OnRequestGoesOut(void* user, char*, char*, int, int) {
  auto& request = *static_cast<AsyncRequest*>(user);
  TransferConnected(request.transfer);
  std::lock_guard<std::mutex> lock(request.lane->mutex);
  if (request.state == kAsyncSent) request.state = kAsyncReceiving;
  return CURL_PREREQFUNC_OK;
}

// Collects the header lines; at the end of a final response's header block
// the status and Retry-After are read and the body follows.
size_t OnReplyHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto& request = *static_cast<AsyncRequest*>(user);
  const size_t length = TransferHeaderLine(request.transfer, data, size * count);
  const ReplyHeaders& headers = request.transfer.headers;
  if (!headers.complete()) return length;
  NoteHttpAnswered();
  const int status = headers.status();
  const int retryAfter = QueryRetryAfter(headers, kLaneRetryAfterCapSeconds);
  std::lock_guard<std::mutex> lock(request.lane->mutex);
  if (request.state == kAsyncReceiving) {
    request.status = status;
    request.retryAfter = retryAfter;
    request.state = kAsyncReading;
  }
  return length;
}

// The TLS handshake, on the engine thread: the session's store instead of
// one that libcurl would parse from the bundle for this connection.
CURLcode UseSessionTrust(CURL*, void* sslContext, void* user) {
  auto& request = *static_cast<AsyncRequest*>(user);
  TrustMiss miss = TrustMiss::kNone;
  X509_STORE* store = SessionTrustStore(request.session, request.setup.route.caFile, &miss);
  return TrustConnection(sslContext, store, miss);
}

// Why the request must not go out (a diagnostic names it); "" when it may.
std::string StartRefusal(const std::string& host, int port, const std::string& path,
                         const std::string& token, const HttpRoute& route) {
  if (!route.error.empty()) return route.error;
  return RequestRefusalReason(host, port, path, token, "");
}

// Prepares the request's handle; false when none could be made.
bool PrepareTransfer(AsyncRequest& request, const std::string& host, int port,
                     const std::string& path, const std::string& token) {
  request.handle = curl_easy_init();
  if (!request.handle) return false;
  CURL* h = request.handle;
  request.setup.url = BuildUrl(host, port, path);
  request.destination =
      BuildUrl(host, port, "") + ' ' + request.setup.route.connectTo + ' ' + request.setup.route.caFile;
  for (const auto& line : BuildRequestHeaderLines("", token, "")) {
    AppendLine(request.setup.headerLines, line);
  }
  request.transfer.timeouts = RequestTimeouts(0, request.timeout * 1000);
  ConfigureTransfer(h, request.setup, request.transfer);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnReplyHeaderLine);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &request);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, OnRequestGoesOut);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &request);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, UseSessionTrust);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &request);
  return true;
}

}  // namespace

void OnAsyncHttpStatus(const std::shared_ptr<AsyncRequest>& request, AsyncEvent event,
                       CURLcode code) {
  switch (event) {
    case AsyncEvent::kTransferDone:
      if (!request->transfer.headers.complete()) NoteHttpUnanswered();
      NoteTlsOutcome(code, request->transfer.errorText, request->transfer.headers.complete());
      NoteReplyCap("GET", request->setup.url, request->transfer);
      // A transfer that ended well without a whole final response fails.
      if (code != CURLE_OK || request->transfer.bodyTooLong || !CompleteAsyncRequest(request)) {
        FailAsyncRequest(request);
      }
      return;
    case AsyncEvent::kAborted: {
      std::lock_guard<std::mutex> lock(request->lane->mutex);
      if (request->state < kAsyncFinished) RetireAsyncRequest(request, kAsyncCancelled);
      return;
    }
    case AsyncEvent::kHandleClosing:
      CloseAsyncRequestState(*request);
      return;
  }
}

AsyncHttpLane::AsyncHttpLane() : state_(std::make_shared<AsyncLaneState>()) {}

AsyncHttpLane::~AsyncHttpLane() { ShutdownAsyncLane(*this); }

int StartAsyncGet(AsyncHttpLane& lane, const std::string& host, int port, const std::string& path,
                  const std::string& token, int timeoutSeconds) {
  AsyncLaneState& s = lane.state();
  auto request = std::make_shared<AsyncRequest>();
  AsyncSession* session = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.stopping || s.current) return 0;
    request->lane = lane.shared();
    request->id = s.nextId++;
    request->timeout = timeoutSeconds > 0 ? timeoutSeconds : kDefaultTimeoutSeconds;
    s.current = request;
    if (!s.session) s.session = AcquireAsyncSession();
    session = s.session;
    request->session = session;
  }
  if (!session || HttpTransfersAborted() || TlsRefusalWaitRunning()) return AbortAsyncStart(request);
  request->setup.route = ReadHttpRoute();
  const std::string refusal = StartRefusal(host, port, path, token, request->setup.route);
  if (!refusal.empty()) {
    ReportHttpDiagnostic("HTTPS async GET refused: " + refusal);
    return AbortAsyncStart(request);
  }
  if (!PrepareTransfer(*request, host, port, path, token)) return AbortAsyncStart(request);
  // The certificates are parsed here, on the owner's thread, when the
  // session has none yet: the engine, which runs every lane's transfers,
  // never stops for a parse. Without a store (the parse given up at the
  // unload, a bundle that cannot be read) the request ends here, unsent.
  if (port == 443 && !SessionTrustStore(session, request->setup.route.caFile)) return AbortAsyncStart(request);
  NoteHttpAttempt();
  const int id = request->id;
  SubmitAsyncRequest(session, std::move(request));
  return id;
}

bool CancelAsyncRequest(AsyncHttpLane& lane, int id, int* stateOut) {
  AsyncLaneState& s = lane.state();
  RequestPtr request;
  AsyncSession* session = nullptr;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.current || s.current->id != id) return false;
    request = s.current;
    if (stateOut) *stateOut = request->state;
    RetireAsyncRequest(request, kAsyncCancelled);
    session = s.session;
  }
  // A current request always went to a session (one that got none ended at once).
  if (session) CloseAsyncRequest(session, std::move(request));
  return true;
}

int TakeCompletions(AsyncHttpLane& lane, std::vector<AsyncCompletion>& out) {
  AsyncLaneState& s = lane.state();
  std::lock_guard<std::mutex> lock(s.mutex);
  const int count = static_cast<int>(s.completions.size());
  for (AsyncCompletion& completion : s.completions) out.push_back(std::move(completion));
  s.completions.clear();
  return count;
}

bool ShutdownAsyncLane(AsyncHttpLane& lane) {
  AsyncLaneState& s = lane.state();
  RequestPtr cancelled;
  AsyncSession* session = nullptr;
  int longest = 0;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.stopping = true;
    if (s.current) {
      cancelled = s.current;
      RetireAsyncRequest(cancelled, kAsyncCancelled);
    }
    for (const RequestPtr& r : s.retiring) longest = std::max(longest, r->timeout);
    session = s.session;
  }
  if (cancelled && session) CloseAsyncRequest(session, std::move(cancelled));

  {
    std::unique_lock<std::mutex> lock(s.mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(longest + kDrainGraceSeconds);
    const bool drained = s.drained.wait_until(
        lock, deadline, [&s] { return s.retiring.empty() && s.hookCalls == 0; });
    if (!drained) return false;
    session = s.session;
    s.session = nullptr;
  }
  // Outside the lane lock: the last reference joins the engine thread.
  ReleaseAsyncSession(session);
  return true;
}
