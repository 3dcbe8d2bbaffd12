#include "platform/http/http_request.h"

#include <curl/curl.h>

#include <atomic>
#include <utility>

#include "platform/http/connection_pool.h"
#include "platform/http/http_abort.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/http_route.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/kept_setup.h"
#include "platform/http/reply_cap.h"
#include "platform/http/reply_headers.h"
#include "platform/http/request_headers.h"
#include "platform/http/tls_refusal.h"
#include "platform/http/trust_store.h"
#include "platform/sys/probe.h"

namespace {

constexpr std::size_t kMaxHeaderChars = 255;
constexpr int kBlockingRetryAfterCapSeconds = 300;
// The longest wait between two looks at the abort switch and the time-outs
// when nothing moves; the abort itself wakes the wait at once.
constexpr int kBlockingLongestWaitMs = 500;

// Sets the connection's handle up for `spec`, from what it kept of its last
// request: the destination's options when the handle is new or the proxy
// choice changed, the header list when the token, the entity tag or whether
// there is a body changed, the URL when it changed; the time-outs, the
// method, the watch over `t` and the trust of a new connection every time.
void ConfigureRequest(const PooledConnection& connection, const HttpRequestSpec& spec, const HttpRoute& route,
                      Transfer& t, TrustLease& trust) {
  CURL* h = connection.handle;
  KeptHandleSetup& kept = *connection.setup;
  const bool tls = spec.port == 443;
  ProxyChoice proxy = SessionProxy(tls ? "https" : "http", !route.connectTo.empty());
  if (!kept.destinationSet || proxy != kept.proxy) {
    // The route is the connection's own (its pool key); only the proxy can
    // have changed.
    kept.route = route;
    kept.proxy = std::move(proxy);
    ConfigureDestination(h, kept.route, kept.proxy, kept.connectTo);
    kept.destinationSet = true;
  }
  const bool withBody = !spec.body.empty();
  if (!kept.headersBuilt || kept.withBody != withBody || kept.token != spec.token ||
      kept.ifNoneMatch != spec.ifNoneMatch) {
    kept.headersBuilt = false;
    kept.headers.reset();
    for (const auto& line : BuildRequestHeaderLines(spec.body, spec.token, spec.ifNoneMatch)) {
      AppendLine(kept.headers, line);
    }
    // No form content type on a POST without a body.
    if (!withBody) AppendLine(kept.headers, "Content-Type:");
    AppendClosingHeaderLines(kept.headers);
    kept.withBody = withBody;
    kept.token = spec.token;
    kept.ifNoneMatch = spec.ifNoneMatch;
    kept.headersBuilt = true;
  }
  std::string url = BuildUrl(spec.host, spec.port, spec.path);
  const bool newUrl = url != kept.url;
  if (newUrl) kept.url = std::move(url);
  ConfigureRequestOptions(h, newUrl ? kept.url.c_str() : nullptr, kept.headers.get(), t);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &trust);
  if (spec.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, spec.body.c_str());
  } else {
    // Setting the body makes a POST: it goes first.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
}

std::atomic<AttemptBegunHook> attemptBegunHook{nullptr};

// Puts the connection's handle into its multi handle and lets libcurl go as
// far as it can without waiting: on a kept connection it writes the whole
// request. False when the handle could not be added.
bool BeginTransfer(PooledConnection& connection) {
  StampLatencyProbe(LatencyProbe::kRequestToLibcurl);
  if (curl_multi_add_handle(connection.multi, connection.handle) != CURLM_OK) return false;
  int running = 0;
  curl_multi_perform(connection.multi, &running);
  if (const AttemptBegunHook hook = attemptBegunHook.load()) {
    if (running > 0) {
      hook(connection.keptSocket);
      curl_multi_perform(connection.multi, &running);
    } else {
      hook(-1);
    }
  }
  return true;
}

// Runs the connection's begun transfer to its end on the connection's own
// multi handle, which the abort switch can wake. The result of the transfer,
// CURLE_ABORTED_BY_CALLBACK when the switch ended it.
CURLcode FinishTransfer(PooledConnection& connection) {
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
      if (done) {
        // The connection libcurl keeps for the next transfer, asked before
        // the handle leaves its multi handle (which holds it); none when it
        // closed it.
        curl_socket_t socket = CURL_SOCKET_BAD;
        if (curl_easy_getinfo(connection.handle, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK) {
          socket = CURL_SOCKET_BAD;
        }
        connection.keptSocket = socket == CURL_SOCKET_BAD ? -1 : static_cast<int>(socket);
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

// The handle keeps no pointer into the attempt beyond its transfer.
void ForgetTransfer(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, nullptr);
}

}  // namespace

// Lives on the heap from StartHttpRequest to its deleter: libcurl holds
// pointers into `t` and `spec` while the transfer runs.
class StartedHttpRequest {
 public:
  HttpRequestSpec spec;
  HttpRoute route;              // the one the connection was taken for
  PooledConnection connection;  // empty when the attempt never began or has ended
  Transfer t;
  // The store a connection this attempt opens verifies with; given back
  // once the transfer has ended.
  TrustLease trust;
  bool began = false;  // the handle went into its multi handle
  // The reserved connection was found closed by its peer at the start: the
  // attempt is made on a new connection when it is finished.
  bool reservedClosed = false;
};

void StartedHttpRequestDeleter::operator()(StartedHttpRequest* request) const {
  if (request->connection) {
    // Begun but never finished: the transfer is cut off, and the connection,
    // left halfway through a request, is not used again. Taken but never
    // begun, it is as it was.
    if (request->began) {
      curl_multi_remove_handle(request->connection.multi, request->connection.handle);
      ForgetTransfer(request->connection.handle);
      ReleaseConnection(request->connection, true);
    } else {
      ForgetTransfer(request->connection.handle);
      ReturnUnusedConnection(request->connection);
    }
  }
  delete request;
}

namespace {

ConnectionKey KeyOf(const HttpRequestSpec& spec, const HttpRoute& route) {
  return ConnectionKey{spec.host, spec.port, route.connectTo, route.caFile};
}

StartedHttpRequestPtr BeginAttempt(HttpRequestSpec spec, std::string buffer, StartedHttpRequestPtr reserved) {
  StartedHttpRequestPtr request = reserved ? std::move(reserved) : StartedHttpRequestPtr(new StartedHttpRequest);
  request->spec = std::move(spec);
  const HttpRequestSpec& s = request->spec;
  if (!request->connection) {
    if (HttpTransfersAborted()) return request;
    request->route = ReadHttpRoute();
    if (!request->route.error.empty()) {
      ReportHttpDiagnostic("HTTPS " + s.method + " " + s.path + " not sent: " + request->route.error);
      return request;
    }
    request->connection = AcquireConnection(KeyOf(s, request->route));
    if (!request->connection) return request;
  } else if (ClosedByPeer(request->connection)) {
    // Closed by the peer since it was reserved (its keep-alive ran out): a
    // request written there would be lost unanswered, and a POST could not
    // be sent again. It goes out on a new connection instead, once a thread
    // that may wait for the network finishes the attempt.
    LeaveClosedConnection(request->connection);
    request->connection = PooledConnection{};
    request->reservedClosed = true;
    return request;
  }
  request->trust.SetCaFile(request->route.caFile);
  // A connection to open: its store is lent now (the bundle parsed, when no
  // store is idle), before the time-outs start, so that the connect limit
  // counts what it can cut. libcurl may still open one where a kept
  // connection turns out dead; the store is lent then. Without a store (a
  // parse given up, a bundle that cannot be read, a thread that may build
  // none) there is nothing to begin.
  if (s.port == 443 && request->connection.keptSocket < 0 && !request->trust.Store()) return request;

  Transfer& t = request->t;
  t.body = std::move(buffer);
  t.body.clear();
  t.timeouts = RequestTimeouts(s.body.size(), s.receiveTimeoutMs);
  t.bodyToSend = s.body.size();
  t.deadline = ScopedHttpDeadlineNs();
  t.maxBody = ScopedReplyCap();
  t.onceOnly = s.method == "POST";
  ConfigureRequest(request->connection, s, request->route, t, request->trust);
  request->began = BeginTransfer(request->connection);
  return request;
}

}  // namespace

StartedHttpRequestPtr ReserveKeptConnection(const std::string& host, int port) {
  if (HttpTransfersAborted()) return nullptr;
  StartedHttpRequestPtr request(new StartedHttpRequest);
  request->spec.host = host;
  request->spec.port = port;
  request->route = ReadHttpRoute();
  // A malformed route is reported by the attempt made without a reservation.
  if (!request->route.error.empty()) return nullptr;
  request->connection = AcquireKeptConnection(KeyOf(request->spec, request->route));
  if (!request->connection) return nullptr;
  return request;
}

StartedHttpRequestPtr StartHttpRequest(const HttpRequestSpec& spec, StartedHttpRequestPtr reserved) {
  return BeginAttempt(spec, {}, std::move(reserved));
}

void SetAttemptBegunHookForTest(AttemptBegunHook hook) { attemptBegunHook.store(hook); }

AttemptResult FinishHttpRequest(StartedHttpRequest& request, HttpReply& reply) {
  if (request.reservedClosed) {
    request.reservedClosed = false;
    return SendHttpRequest(request.spec, reply);
  }
  AttemptResult result;
  reply = HttpReply{};
  if (!request.connection) return result;
  PooledConnection& connection = request.connection;
  Transfer& t = request.t;
  const HttpRequestSpec& spec = request.spec;
  const CURLcode code = request.began ? FinishTransfer(connection) : CURLE_FAILED_INIT;
  ForgetTransfer(connection.handle);
  request.trust.GiveBack();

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
  connection = PooledConnection{};
  return result;
}

AttemptResult SendHttpRequest(const HttpRequestSpec& spec, HttpReply& reply) {
  StartedHttpRequestPtr request = BeginAttempt(spec, std::move(reply.body), nullptr);
  return FinishHttpRequest(*request, reply);
}
