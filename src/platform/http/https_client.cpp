#include "platform/http/https_client.h"

#include "platform/http/answer_watch.h"
#include "platform/http/http_abort.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/http_request.h"
#include "platform/http/real_clock.h"
#include "platform/http/request_headers.h"
#include "platform/http/tls_refusal.h"
#include "platform/sys/system.h"

namespace {

// The calling thread's HttpDeadlineScope has run out.
bool ScopeRanOut() {
  const std::int64_t deadline = ScopedHttpDeadlineNs();
  return deadline > 0 && RealSteadyNanoseconds() >= deadline;
}

// No attempt starts while the abort switch stands, while a refused
// certificate's wait runs or once the thread's deadline scope ran out: it
// could only fail, after setting up a connection for nothing.
bool OutOfTime() { return HttpTransfersAborted() || TlsRefusalWaitRunning() || ScopeRanOut(); }

// Why the request may not go out (reported); "" when it may.
std::string Refusal(const HttpRequestSpec& spec) {
  const std::string refusal =
      RequestRefusalReason(spec.host, spec.port, spec.path, spec.token, spec.ifNoneMatch);
  if (!refusal.empty()) ReportHttpDiagnostic("HTTPS " + spec.method + " refused: " + refusal);
  return refusal;
}

// Ends one attempt: counts it, and tells whether another one is due. Sets
// `ok` to the request's outcome once none is.
bool CountAttempt(const HttpRequestSpec& spec, const AttemptResult& result, int& attempts, int* transmissions,
                  bool& ok) {
  if (result.responseArrived) {
    NoteHttpAnswered();
  } else {
    NoteHttpUnanswered();
  }
  if (transmissions) *transmissions += result.transmissions;
  ok = result.ok;
  if (result.responseArrived) return false;
  ok = false;
  if (spec.method == "POST" && result.transmissions > 0) return false;
  // Under a deadline scope a repeat would only run into the same deadline.
  if (ScopedHttpDeadlineNs() > 0) return false;
  attempts += result.transmissions > 0 ? result.transmissions : 1;
  return attempts < 2;
}

// A request that got no response at all is made once more (not under a
// deadline scope); every further retry policy is the caller's. A POST is
// made once more only when it never went out (no connection): one that went
// out may have been applied though its answer was lost or late, and a
// repeat could land after the sender's next, newer command. Refused
// requests are never attempted. An attempt that never reached a connection
// still counts as one. `transmissions` gets how often the request went out.
// `started`, when given, is the first attempt, already begun. `reply` comes
// back empty (its body's memory kept) unless a response arrived.
bool Perform(const HttpRequestSpec& spec, HttpReply& reply, int* transmissions = nullptr,
             StartedHttpRequest* started = nullptr) {
  if (transmissions) *transmissions = 0;
  // The caller's last text is never handed back as this request's answer,
  // also when no attempt starts.
  reply.body.clear();
  int attempts = 0;
  bool ok = false;
  if (started) {
    if (!CountAttempt(spec, FinishHttpRequest(*started, reply), attempts, transmissions, ok)) return ok;
  } else if (!Refusal(spec).empty()) {
    reply = HttpReply{};
    return false;
  }
  while (!OutOfTime()) {
    NoteHttpAttempt();
    if (!CountAttempt(spec, SendHttpRequest(spec, reply), attempts, transmissions, ok)) return ok;
  }
  return false;
}

// A POST's outcome as HttpPost and FinishHttpPost report it.
bool HandPostOut(bool ok, HttpReply& reply, int transmissions, std::string& response, int* status, bool* wentOut,
                 int* retryAfter) {
  response = std::move(reply.body);
  if (status) *status = reply.status;
  if (wentOut) *wentOut = transmissions > 0;
  if (retryAfter) *retryAfter = reply.retryAfterSeconds;
  return ok;
}

}  // namespace

bool HttpGet(const std::string& host, int port, const std::string& path, std::string& response,
             const std::string& token) {
  HttpRequestSpec spec{"GET", host, port, path, {}, token};
  HttpReply reply;
  reply.body.swap(response);
  const bool ok = Perform(spec, reply);
  response = std::move(reply.body);
  return ok;
}

bool HttpGetWithHeaders(const std::string& host, int port, const std::string& path,
                        std::string& response, const std::string& token,
                        const std::string& ifNoneMatch, int* status, std::string* etag,
                        std::string* mapRevision, int* retryAfter) {
  HttpRequestSpec spec{"GET", host, port, path, {}, token, ifNoneMatch};
  HttpReply reply;
  reply.body.swap(response);
  const bool ok = Perform(spec, reply);
  response = std::move(reply.body);
  if (status) *status = reply.status;
  if (etag) *etag = std::move(reply.etag);
  if (mapRevision) *mapRevision = std::move(reply.mapRevision);
  if (retryAfter) *retryAfter = reply.retryAfterSeconds;
  return ok;
}

bool HttpPost(const std::string& host, int port, const std::string& path, const std::string& body,
              std::string& response, const std::string& token, int* status, bool* wentOut,
              int* retryAfter) {
  HttpRequestSpec spec{"POST", host, port, path, body, token};
  HttpReply reply;
  reply.body.swap(response);
  int transmissions = 0;
  const bool ok = Perform(spec, reply, &transmissions);
  return HandPostOut(ok, reply, transmissions, response, status, wentOut, retryAfter);
}

class StartedHttpPost {
 public:
  HttpRequestSpec spec;
  // Null when refused or out of time; before the start, the reserved
  // connection, if any.
  StartedHttpRequestPtr attempt;
};

void StartedHttpPostDeleter::operator()(StartedHttpPost* post) const { delete post; }

StartedHttpPostPtr StartHttpPost(const std::string& host, int port, const std::string& path,
                                 const std::string& body, const std::string& token) {
  StartedHttpPostPtr post(new StartedHttpPost);
  post->spec.host = host;
  post->spec.port = port;
  StartHttpPost(*post, path, body, token);
  return post;
}

StartedHttpPostPtr ReserveKeptHttpPost(const std::string& host, int port) {
  if (OutOfTime()) return nullptr;
  StartedHttpRequestPtr kept = ReserveKeptConnection(host, port);
  if (!kept) return nullptr;
  StartedHttpPostPtr post(new StartedHttpPost);
  post->spec.host = host;
  post->spec.port = port;
  post->attempt = std::move(kept);
  return post;
}

void StartHttpPost(StartedHttpPost& post, const std::string& path, const std::string& body,
                   const std::string& token) {
  StartedHttpRequestPtr reserved = std::move(post.attempt);
  post.spec = HttpRequestSpec{"POST", post.spec.host, post.spec.port, path, body, token};
  if (!Refusal(post.spec).empty() || OutOfTime()) return;
  NoteHttpAttempt();
  post.attempt = StartHttpRequest(post.spec, std::move(reserved));
}

bool FinishHttpPost(StartedHttpPost& post, std::string& response, int* status, bool* wentOut, int* retryAfter) {
  HttpReply reply;
  reply.body.swap(response);
  int transmissions = 0;
  bool ok = false;
  if (post.attempt) {
    ok = Perform(post.spec, reply, &transmissions, post.attempt.get());
    post.attempt.reset();
  } else {
    reply = HttpReply{};
  }
  return HandPostOut(ok, reply, transmissions, response, status, wentOut, retryAfter);
}

void OpenInBrowser(const std::string& url) { OpenUrlInBrowser(url); }
