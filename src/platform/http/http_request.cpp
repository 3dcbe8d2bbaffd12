#include "platform/http/http_request.h"

#include <curl/curl.h>
#include <array>

#include "platform/http/connection_pool.h"
#include "platform/http/http_abort.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/http_route.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/reply_cap.h"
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

// The sockets libcurl opened for one transfer: none when it reused the kept
// connection, more than one when it tried several addresses.
struct OpenedSockets {
  std::array<curl_socket_t, 4> fds{};
  std::size_t count = 0;
};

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

// Runs the connection's one transfer to its end on the connection's own
// multi handle, which the abort switch can wake. The result of the transfer,
// CURLE_ABORTED_BY_CALLBACK when the switch ended it.
CURLcode RunTransfer(const PooledConnection& connection) {
  StampLatencyProbe(LatencyProbe::kRequestToLibcurl);
  if (curl_multi_add_handle(connection.multi, connection.handle) != CURLM_OK) {
    return CURLE_FAILED_INIT;
  }
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  {
    // Registered before the switch is read, so an abort between the two
    // still wakes the wait below.
    AbortWakeup wakeup(connection.multi);
    bool done = false;
    while (!done && !HttpTransfersAborted()) {
      int running = 0;
      if (curl_multi_perform(connection.multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(connection.multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == connection.handle) {
          result = message->data.result;
          done = true;
        }
      }
      if (done || running == 0) break;
      long timeoutMs = -1;
      curl_multi_timeout(connection.multi, &timeoutMs);
      const int waitMs = timeoutMs < 0 || timeoutMs > kBlockingLongestWaitMs ? kBlockingLongestWaitMs
                                                                      : static_cast<int>(timeoutMs);
      curl_multi_poll(connection.multi, nullptr, 0, waitMs, nullptr);
    }
  }
  curl_multi_remove_handle(connection.multi, connection.handle);
  return result;
}

}  // namespace

AttemptResult SendHttpRequest(const HttpRequestSpec& spec, HttpReply& reply) {
  AttemptResult result;
  std::string buffer = std::move(reply.body);
  buffer.clear();
  reply = HttpReply{};
  if (HttpTransfersAborted()) return result;
  TransferSetup setup;
  setup.route = ReadHttpRoute();
  if (!setup.route.error.empty()) {
    ReportHttpDiagnostic("HTTPS " + spec.method + " " + spec.path + " not sent: " + setup.route.error);
    return result;
  }

  PooledConnection connection =
      AcquireConnection(ConnectionKey{spec.host, spec.port, setup.route.connectTo, setup.route.caFile});
  if (!connection) return result;

  Transfer t;
  t.body = std::move(buffer);
  t.timeouts = RequestTimeouts(spec.body.size(), spec.receiveTimeoutMs);
  t.bodyToSend = spec.body.size();
  t.answerBudgetMs = ScopedHttpAnswerBudgetMs();
  t.maxBody = ScopedReplyCap();
  t.onceOnly = spec.method == "POST";
  setup.url = BuildUrl(spec.host, spec.port, spec.path);
  ConfigureRequest(connection.handle, spec, setup, t);
  OpenedSockets opened;
  curl_easy_setopt(connection.handle, CURLOPT_SOCKOPTFUNCTION, OnSocketOpened);
  curl_easy_setopt(connection.handle, CURLOPT_SOCKOPTDATA, &opened);
  const CURLcode code = RunTransfer(connection);
  if (opened.count > 0) connection.kept = NewKeptSocket(connection.handle, opened);
  // The handle keeps no pointer into this frame beyond the transfer.
  curl_easy_setopt(connection.handle, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(connection.handle, CURLOPT_CONNECT_TO, nullptr);
  curl_easy_setopt(connection.handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(connection.handle, CURLOPT_SOCKOPTFUNCTION, nullptr);
  curl_easy_setopt(connection.handle, CURLOPT_SOCKOPTDATA, nullptr);

  result.responseArrived = t.headers.complete();
  NoteReplyCap(spec.method, spec.path, t);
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
  ReleaseConnection(connection, !result.responseArrived);
  return result;
}
