#include "platform/http/https_client.h"

#include "platform/http/answer_watch.h"
#include "platform/http/http_abort.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/http_request.h"
#include "platform/http/request_headers.h"
#include "platform/http/tls_refusal.h"
#include "platform/sys/system.h"

namespace {

// No attempt starts while the abort switch stands or while a refused
// certificate's wait runs: it could only fail, after setting up a connection
// for nothing.
bool OutOfTime() { return HttpTransfersAborted() || TlsRefusalWaitRunning(); }

// A request that got no response at all is made once more; every further
// retry policy is the caller's. A POST is made once more only when it never
// went out (no connection): one that went out may have been applied though
// its answer was lost or late, and a repeat could land after the sender's
// next, newer command. Refused requests are never attempted. An attempt that
// never reached a connection still counts as one. `transmissions` gets how
// often the request went out.
bool Perform(const HttpRequestSpec& spec, HttpReply& reply, int* transmissions = nullptr) {
  if (transmissions) *transmissions = 0;
  const std::string refusal =
      RequestRefusalReason(spec.host, spec.port, spec.path, spec.token, spec.ifNoneMatch);
  if (!refusal.empty()) {
    reply = HttpReply{};
    ReportHttpDiagnostic("HTTPS " + spec.method + " refused: " + refusal);
    return false;
  }
  for (int attempts = 0; attempts < 2 && !OutOfTime();) {
    NoteHttpAttempt();
    const AttemptResult result = SendHttpRequest(spec, reply);
    if (result.responseArrived) {
      NoteHttpAnswered();
    } else {
      NoteHttpUnanswered();
    }
    if (transmissions) *transmissions += result.transmissions;
    if (result.responseArrived) return result.ok;
    if (spec.method == "POST" && result.transmissions > 0) return false;
    attempts += result.transmissions > 0 ? result.transmissions : 1;
  }
  return false;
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
  response = std::move(reply.body);
  if (status) *status = reply.status;
  if (wentOut) *wentOut = transmissions > 0;
  if (retryAfter) *retryAfter = reply.retryAfterSeconds;
  return ok;
}

void OpenInBrowser(const std::string& url) { OpenUrlInBrowser(url); }
