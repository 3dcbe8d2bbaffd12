#include "platform/http/http_request.h"

#include <curl/curl.h>
#include <array>
#include <memory>
#include <optional>

#include "platform/http/connection_pool.h"
#include "platform/http/http_abort.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/http_route.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/https_client.h"
#include "platform/http/reply_headers.h"
#include "platform/http/request_headers.h"
#include "platform/http/tls_refusal.h"
#include "platform/sys/probe.h"

namespace {

constexpr std::size_t kMaxHeaderChars = 255;
constexpr int kBlockingRetryAfterCapSeconds = 300;
// The longest wait between two looks at the abort switch and the time-outs
// when nothing moves; the abort itself wakes the wait at once.
constexpr int kBlockingLongestWaitMs = 500;

}  // namespace

// The sockets libcurl opened for one transfer: none when it reused the kept
// connection, more than one when it tried several addresses.
struct OpenedSockets {
  std::array<curl_socket_t, 4> fds{};
  std::size_t count = 0;
};

namespace {

int OnSocketOpened(void* user, curl_socket_t fd, curlsocktype purpose) {
  auto& opened = *static_cast<OpenedSockets*>(user);
  if (purpose == CURLSOCKTYPE_IPCXN && opened.count < opened.fds.size()) opened.fds[opened.count++] = fd;
  return CURL_SOCKOPT_OK;
}

// After a transfer that opened a connection: the socket the handle now keeps,
// the one bound to the port libcurl reports; unknown when none is.
KeptSocket NewKeptSocket(CURL* h, const OpenedSockets& opened) {
  long localPort = 0;
  if (curl_easy_getinfo(h, CURLINFO_LOCAL_PORT, &localPort) != CURLE_OK || localPort <= 0) return {};
  for (std::size_t i = 0; i < opened.count; ++i) {
    if (SocketLocalPort(opened.fds[i]) == localPort) return KeptSocket{static_cast<int>(opened.fds[i]), static_cast<int>(localPort)};
  }
  return {};
}

void ConfigureRequest(CURL* h, const HttpRequestSpec& spec, TransferSetup& setup, Transfer& t) {
  for (const auto& line : BuildRequestHeaderLines(spec.body, spec.token, spec.ifNoneMatch)) {
    AppendLine(setup.headerLines, line);
  }
  // No form content type on a POST without a body.
  if (spec.body.empty()) AppendLine(setup.headerLines, "Content-Type:");
  ConfigureTransfer(h, setup, t);
  if (spec.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, spec.body.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
}

}  // namespace

// One attempt from its set-up to its end, on whichever thread drives it.
struct StartedAttempt {
  HttpRequestSpec spec;
  TransferSetup setup;
  Transfer t;
  PooledConnection connection;
  OpenedSockets opened;
  std::optional<AbortWakeup> wakeup;  // while the handle is in the multi handle
  bool added = false;
  bool done = false;
  CURLcode code = CURLE_ABORTED_BY_CALLBACK;
  bool finished = false;  // FinishHttpAttempt ran; nothing is left to free

  StartedAttempt() = default;
  StartedAttempt(const StartedAttempt&) = delete;
  StartedAttempt& operator=(const StartedAttempt&) = delete;
  // An attempt given up unfinished: its handle leaves the multi handle and
  // its connection is retired, as after a failed request.
  ~StartedAttempt() {
    if (finished || !connection) return;
    if (added) curl_multi_remove_handle(connection.multi, connection.handle);
    wakeup.reset();
    ForgetFrame(connection.handle);
    ReleaseConnection(connection, true);
  }

  // The handle keeps no pointer into this attempt beyond the transfer.
  static void ForgetFrame(CURL* handle) {
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle, CURLOPT_CONNECT_TO, nullptr);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, nullptr);
    curl_easy_setopt(handle, CURLOPT_SOCKOPTDATA, nullptr);
  }
};

namespace {

// Runs the transfer on the connection's own multi handle, which the abort
// switch can wake: once (`once`, as far as it goes without waiting) or to its
// end. Sets `running.done` and `running.code` when it ended:
// CURLE_ABORTED_BY_CALLBACK when the switch ended it.
void DriveTransfer(StartedAttempt& running, bool once) {
  const PooledConnection& connection = running.connection;
  while (!running.done && !HttpTransfersAborted()) {
    int stillRunning = 0;
    if (curl_multi_perform(connection.multi, &stillRunning) != CURLM_OK) {
      running.code = CURLE_FAILED_INIT;
      running.done = true;
      return;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(connection.multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == connection.handle) {
        running.code = message->data.result;
        running.done = true;
      }
    }
    if (running.done) return;
    if (stillRunning == 0) {
      running.done = true;  // gone without a word: as the switch would have ended it
      return;
    }
    if (once) return;
    long timeoutMs = -1;
    curl_multi_timeout(connection.multi, &timeoutMs);
    const int waitMs = timeoutMs < 0 || timeoutMs > kBlockingLongestWaitMs ? kBlockingLongestWaitMs
                                                                    : static_cast<int>(timeoutMs);
    curl_multi_poll(connection.multi, nullptr, 0, waitMs, nullptr);
  }
  running.done = true;
}

}  // namespace

StartedAttemptPtr StartHttpAttempt(const HttpRequestSpec& spec, std::string buffer, bool idleOnly) {
  StartedAttemptPtr attempt(new StartedAttempt);
  StartedAttempt& a = *attempt;
  a.spec = spec;
  buffer.clear();
  if (HttpTransfersAborted()) return attempt;
  a.setup.route = ReadHttpRoute();
  if (!a.setup.route.error.empty()) {
    ReportHttpDiagnostic("HTTPS " + spec.method + " " + spec.path + " not sent: " + a.setup.route.error);
    return attempt;
  }
  a.connection =
      AcquireConnection(ConnectionKey{spec.host, spec.port, a.setup.route.connectTo, a.setup.route.caFile}, idleOnly);
  if (!a.connection) return idleOnly ? nullptr : std::move(attempt);

  Transfer& t = a.t;
  t.body = std::move(buffer);
  t.timeouts = RequestTimeouts(spec.body.size(), spec.receiveTimeoutMs);
  t.bodyToSend = spec.body.size();
  t.answerBudgetMs = ScopedHttpAnswerBudgetMs();
  t.maxBody = ScopedReplyCap();
  t.onceOnly = spec.method == "POST";
  a.setup.url = BuildUrl(spec.host, spec.port, spec.path);
  // The spec's copy: libcurl reads the body from it while the transfer runs.
  ConfigureRequest(a.connection.handle, a.spec, a.setup, t);
  curl_easy_setopt(a.connection.handle, CURLOPT_SOCKOPTFUNCTION, OnSocketOpened);
  curl_easy_setopt(a.connection.handle, CURLOPT_SOCKOPTDATA, &a.opened);
  StampLatencyProbe(LatencyProbe::kRequestToLibcurl);
  if (curl_multi_add_handle(a.connection.multi, a.connection.handle) != CURLM_OK) {
    a.code = CURLE_FAILED_INIT;
    a.done = true;
    return attempt;
  }
  a.added = true;
  // Registered before the switch is read, so an abort between the two still
  // wakes the transfer's wait.
  a.wakeup.emplace(a.connection.multi);
  DriveTransfer(a, true);
  return attempt;
}

AttemptResult FinishHttpAttempt(StartedAttempt& a, HttpReply& reply) {
  AttemptResult result;
  reply = HttpReply{};
  if (!a.connection) {
    a.finished = true;
    return result;
  }
  if (a.added) {
    DriveTransfer(a, false);
    a.wakeup.reset();
    curl_multi_remove_handle(a.connection.multi, a.connection.handle);
  }
  const CURLcode code = a.code;
  Transfer& t = a.t;
  if (a.opened.count > 0) a.connection.kept = NewKeptSocket(a.connection.handle, a.opened);
  StartedAttempt::ForgetFrame(a.connection.handle);

  result.responseArrived = t.headers.complete();
  NoteReplyCap(a.spec.method, a.spec.path, t);
  NoteTlsOutcome(code, t.errorText, result.responseArrived);
  result.transmissions = t.transmissions;
  if (result.responseArrived) {
    reply.status = t.headers.status();
    reply.etag = LimitedHeaderValue(t.headers, "ETag", kMaxHeaderChars);
    // A tag that could not go back out as If-None-Match (a blank, a control
    // byte) is not kept: every later request with it would be refused unsent,
    // and the document would never be read again.
    if (!IsVisibleAscii(reply.etag)) reply.etag.clear();
    reply.mapRevision = LimitedHeaderValue(t.headers, "X-VRN-Map-Revision", kMaxHeaderChars);
    reply.retryAfterSeconds = QueryRetryAfter(t.headers, kBlockingRetryAfterCapSeconds);
    if (code == CURLE_OK && !t.bodyTooLong) {
      reply.body = std::move(t.body);
      result.ok = reply.status >= 200 && reply.status <= 299;
    }
  }
  a.finished = true;
  ReleaseConnection(a.connection, !result.responseArrived);
  return result;
}

void StartedAttemptDeleter::operator()(StartedAttempt* attempt) const { delete attempt; }

AttemptResult SendHttpRequest(const HttpRequestSpec& spec, HttpReply& reply) {
  const StartedAttemptPtr attempt = StartHttpAttempt(spec, std::move(reply.body));
  return FinishHttpAttempt(*attempt, reply);
}
