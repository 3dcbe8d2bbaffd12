#include "platform/http/transfer.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/http/http_abort.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/session_rules.h"
#include "platform/http/trust_store.h"
#include "platform/sys/probe.h"

namespace {

constexpr std::int64_t kNsPerMs = 1000000;
constexpr std::size_t kReplyBytesPerExtraMs = 64;
constexpr std::int64_t kMaxExtraReceiveMs = 60000;

// The overall limit before any reply byte arrived, in milliseconds.
std::int64_t BaseOverallMs(const HttpTimeouts& t) {
  return std::int64_t{t.connectMs} + t.sendMs + t.receiveMs;
}

// Resolving, connecting and the TLS handshake, counted from the set-up. A
// request that expects a kept connection leaves libcurl without a connect
// time-out (async_session.cpp), so the watch holds this limit itself.
std::int64_t ConnectDeadline(const Transfer& t) {
  return t.startedAt + std::int64_t{t.timeouts.connectMs} * kNsPerMs;
}

// Counted from the moment the connection is ready.
std::int64_t OverallDeadline(const Transfer& t) {
  const std::int64_t extraMs = std::min<std::int64_t>(
      static_cast<std::int64_t>(t.body.size() / kReplyBytesPerExtraMs), kMaxExtraReceiveMs);
  const std::int64_t from = t.connected ? t.connectedAt : t.startedAt + std::int64_t{t.timeouts.connectMs} * kNsPerMs;
  const std::int64_t deadline = from + (std::int64_t{t.timeouts.sendMs} + t.timeouts.receiveMs + extraMs) * kNsPerMs;
  return t.deadline > 0 ? std::min(deadline, t.deadline) : deadline;
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  return TransferHeaderLine(*static_cast<Transfer*>(user), data, size * count);
}

size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
  return TransferBodyBytes(*static_cast<Transfer*>(user), data, size * count);
}

int OnConnected(void* user, char*, char*, int, int) {
  return TransferConnected(*static_cast<Transfer*>(user)) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

int OnProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto& t = *static_cast<Transfer*>(user);
  t.replyBytesIn = downloaded;
  return TransferMayGoOn(t, uploaded) ? 0 : 1;
}

// The body bytes a reply whose head is in announces: none for a status
// without a body, its Content-Length, or, for a chunked body or one that ends
// with the connection (which say they are whole only once libcurl ended the
// transfer), more than any reply has.
curl_off_t AnnouncedReplyBytes(const ReplyHeaders& headers) {
  constexpr curl_off_t kUnknown = std::numeric_limits<curl_off_t>::max();
  const int status = headers.status();
  if (status == 204 || status == 304) return 0;
  if (headers.Find("Transfer-Encoding")) return kUnknown;
  const std::optional<std::string> length = headers.Find("Content-Length");
  if (!length || length->empty() || length->size() > 18 || length->find_first_not_of("0123456789") != std::string::npos) {
    return kUnknown;
  }
  return static_cast<curl_off_t>(std::stoll(*length));
}

// The TLS set-up of a new connection: the store lent to the transfer
// (trust_store.h) instead of one libcurl would parse from the bundle.
CURLcode UseLentTrust(CURL*, void* sslContext, void* user) {
  auto* lease = static_cast<TrustLease*>(user);
  X509_STORE* store = lease ? lease->Store() : nullptr;
  return TrustConnection(sslContext, store, lease ? lease->Miss() : TrustMiss::kUnusable);
}

}  // namespace

CURLcode TrustConnection(void* sslContext, X509_STORE* store, TrustMiss miss) {
  // Only an unreadable bundle is a fault of the certificates; otherwise the
  // transfer ends as the abort or its deadline ends any other.
  if (!store) return miss == TrustMiss::kUnusable ? CURLE_SSL_CACERT_BADFILE : CURLE_ABORTED_BY_CALLBACK;
  auto* context = static_cast<SSL_CTX*>(sslContext);
  SSL_CTX_set1_cert_store(context, store);
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
  return CURLE_OK;
}

void AppendLine(CurlList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown) {
    list.release();
    list.reset(grown);
  }
}

std::string BuildUrl(const std::string& host, int port, const std::string& path) {
  const char* scheme = port == 443 ? "https://" : "http://";
  return scheme + host + ":" + std::to_string(port) + path;
}

size_t TransferHeaderLine(Transfer& t, const char* data, size_t length) {
  t.headers.AddLine(std::string_view(data, length));
  t.announcedReplyBytes =
      t.headers.complete() ? AnnouncedReplyBytes(t.headers) : std::numeric_limits<curl_off_t>::max();
  // A peer may answer before it read the whole body; from here on it is receiving.
  t.sent = true;
  t.lastReceiveActivity = RealSteadyNanoseconds();
  return length;
}

size_t TransferBodyBytes(Transfer& t, const char* data, size_t length) {
  if (t.body.size() + length > t.maxBody) {
    t.bodyTooLong = true;
    t.bodyBytesSeen = t.body.size() + length;
    return 0;  // ends the transfer with a write error: a failed read
  }
  t.body.append(data, length);
  t.lastReceiveActivity = RealSteadyNanoseconds();
  return length;
}

// Called once the connection is open (new or reused), before the request goes out.
bool TransferConnected(Transfer& t) {
  if (t.onceOnly && t.transmissions > 0) return false;
  t.connected = true;
  t.sent = false;
  ++t.transmissions;
  t.connectedAt = RealSteadyNanoseconds();
  StampLatencyProbe(LatencyProbe::kRequestSending);
  return true;
}

// libcurl calls it at least once a second, whenever data moves and whenever
// the transfer's driver runs libcurl, connecting included.
bool TransferMayGoOn(Transfer& t, curl_off_t uploaded) {
  if (HttpTransfersAborted()) return false;
  // libcurl's last calls come after the reply was read: a driver kept off
  // the CPU read it late, but whole.
  if (t.replyBytesIn >= t.announcedReplyBytes) return true;
  const std::int64_t now = RealSteadyNanoseconds();
  if (now > OverallDeadline(t) || (!t.connected && now > ConnectDeadline(t))) {
    t.timedOut = true;
    return false;
  }
  if (!t.connected) return true;
  if (!t.sent) {
    if (uploaded >= static_cast<curl_off_t>(t.bodyToSend)) {
      t.sent = true;
      t.lastReceiveActivity = now;
    } else if (now - t.connectedAt > std::int64_t{t.timeouts.sendMs} * kNsPerMs) {
      t.timedOut = true;
      return false;
    }
  }
  if (t.sent && now - t.lastReceiveActivity > std::int64_t{t.timeouts.receiveMs} * kNsPerMs) {
    t.timedOut = true;
    return false;
  }
  return true;
}

std::int64_t TransferWatchDeadline(const Transfer& t) {
  std::int64_t deadline = OverallDeadline(t);
  if (!t.connected) return std::min(deadline, ConnectDeadline(t));
  if (!t.sent) deadline = std::min(deadline, t.connectedAt + std::int64_t{t.timeouts.sendMs} * kNsPerMs);
  // Until the upload is seen whole, the receive limit has not begun; once
  // it has, silence ends the transfer at this moment.
  if (t.sent) deadline = std::min(deadline, t.lastReceiveActivity + std::int64_t{t.timeouts.receiveMs} * kNsPerMs);
  return deadline;
}

void ConfigureTransfer(CURL* h, TransferSetup& setup, Transfer& t) {
  const bool tls = setup.url.rfind("https://", 0) == 0;
  const bool routed = !setup.route.connectTo.empty();
  curl_easy_reset(h);
  ConfigureDestination(h, setup.route, SessionProxy(tls ? "https" : "http", routed), setup.connectTo);
  AppendClosingHeaderLines(setup.headerLines);
  ConfigureRequestOptions(h, setup.url.c_str(), setup.headerLines.get(), t);
}

void ConfigureDestination(CURL* h, const HttpRoute& route, const ProxyChoice& proxy, CurlList& connectTo) {
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A transfer ended while it resolves a name must not wait for the resolver.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
  ApplySessionRules(h, proxy);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, kKeptConnectionMaxIdleSeconds);

  // Each option set either way, so that a handle set up again keeps nothing
  // of its last destination.
  connectTo.reset();
  if (!route.connectTo.empty()) AppendLine(connectTo, "::" + route.connectTo);
  curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get());
  // libcurl loads no certificates itself: it would parse the bundle for
  // each multi handle, inside the call that opens the connection, where no
  // time-out can cut it.
  curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, UseLentTrust);

  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBodyBytes);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

void AppendClosingHeaderLines(CurlList& lines) {
  AppendLine(lines, "Accept:");
  AppendLine(lines, "Expect:");
}

void ConfigureRequestOptions(CURL* h, const char* url, curl_slist* headers, Transfer& t) {
  t.startedAt = RealSteadyNanoseconds();
  if (url) curl_easy_setopt(h, CURLOPT_URL, url);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.errorText);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.timeouts.connectMs));
  // libcurl's own hard stop at the longest the watch could allow; the watch
  // ends the transfer sooner when the reply is small or silent. A caller's
  // deadline holds for libcurl's connecting too, which the watch only sees
  // between libcurl's steps.
  std::int64_t hardLimitMs = BaseOverallMs(t.timeouts) + kMaxExtraReceiveMs;
  if (t.deadline > 0) {
    hardLimitMs = std::clamp<std::int64_t>((t.deadline - t.startedAt) / kNsPerMs, 1, hardLimitMs);
  }
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(hardLimitMs));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
}

namespace {

// "METHOD /path" without the query, of the answers that passed their cap.
std::mutex overCapMutex;
std::set<std::string> overCapPaths;

}  // namespace

void NoteReplyCap(std::string_view method, std::string_view target, const Transfer& t) {
  // The path alone: the query changes from poll to poll.
  std::string_view path = target;
  if (const std::size_t scheme = path.find("://"); scheme != std::string_view::npos) {
    const std::size_t slash = path.find('/', scheme + 3);
    path = slash == std::string_view::npos ? std::string_view("/") : path.substr(slash);
  }
  path = path.substr(0, path.find('?'));
  std::string key = std::string(method) + " " + std::string(path);
  const bool withinCap = !t.bodyTooLong && t.headers.complete();
  {
    std::lock_guard<std::mutex> lock(overCapMutex);
    if (withinCap) {
      overCapPaths.erase(key);
      return;
    }
    if (!t.bodyTooLong || !overCapPaths.insert(key).second) return;
  }
  std::string size = "more than " + std::to_string(t.maxBody) + " bytes (" + std::to_string(t.bodyBytesSeen) +
                     " read)";
  // The length announced, when it says more (a compressed answer announces less than it holds).
  if (const auto announced = t.headers.Find("Content-Length"); announced && !announced->empty() &&
      announced->find_first_not_of("0123456789") == std::string::npos && announced->size() <= 18 &&
      std::stoull(*announced) > t.maxBody) {
    size = *announced + " bytes";
  }
  ReportHttpDiagnostic("HTTPS " + key + ": answer of " + size + " is over its cap of " + std::to_string(t.maxBody) +
                       " bytes - not read");
}
