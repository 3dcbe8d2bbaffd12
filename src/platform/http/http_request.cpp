#include "platform/http/http_request.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/http/connection_pool.h"
#include "platform/http/http_diagnostics.h"
#include "platform/http/http_route.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/reply_headers.h"
#include "platform/http/request_headers.h"

namespace {

constexpr std::size_t kMaxHeaderChars = 255;
constexpr int kRetryAfterCapSeconds = 300;

// Time-outs watch real network silence. They deliberately do not read the
// platform clock, whose test offset would break requests in flight.
std::int64_t RealNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

void Append(CurlList& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (grown) {
    list.release();
    list.reset(grown);
  }
}

// What one transfer collects while libcurl runs it.
struct Transfer {
  ReplyHeaders headers;
  std::string body;
  bool bodyTooLong = false;

  HttpTimeouts timeouts;
  std::size_t bodyToSend = 0;
  bool connected = false;
  bool sent = false;
  int transmissions = 0;
  std::int64_t connectedAt = 0;
  std::int64_t lastReceiveActivity = 0;
};

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->headers.AddLine(std::string_view(data, size * count));
  // A peer may answer before it read the whole body; from here on it is receiving.
  t->sent = true;
  t->lastReceiveActivity = RealNanoseconds();
  return size * count;
}

size_t OnBodyBytes(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->body.size() + n > kMaxReplyBodyBytes) {
    t->bodyTooLong = true;
    return 0;  // ends the transfer with a write error: a failed read
  }
  t->body.append(data, n);
  t->lastReceiveActivity = RealNanoseconds();
  return n;
}

// Called once the connection is open (new or reused), before the request goes out.
int OnConnected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->connected = true;
  t->sent = false;
  ++t->transmissions;
  t->connectedAt = RealNanoseconds();
  return CURL_PREREQFUNC_OK;
}

// Enforces the send and receive time-outs; libcurl calls it at least once a
// second and whenever data moves. Connecting has libcurl's own time-out.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
  auto* t = static_cast<Transfer*>(user);
  if (!t->connected) return 0;
  const std::int64_t now = RealNanoseconds();
  if (!t->sent) {
    if (uploaded >= static_cast<curl_off_t>(t->bodyToSend)) {
      t->sent = true;
      t->lastReceiveActivity = now;
    } else if (now - t->connectedAt > std::int64_t{t->timeouts.sendMs} * 1000000) {
      return 1;
    }
  }
  if (t->sent && now - t->lastReceiveActivity > std::int64_t{t->timeouts.receiveMs} * 1000000) {
    return 1;
  }
  return 0;
}

// Adds the extra CA to the store libcurl filled with the system's CAs.
CURLcode AddTrustedCa(CURL*, void* sslContext, void* user) {
  const auto* caFile = static_cast<const std::string*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
  if (!store || X509_STORE_load_file(store, caFile->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

// libcurl fails every TLS request when its built-in CA bundle is missing;
// then the extra CA (if any) is the only trust there is.
bool SystemCaBundleMissing() {
  static const bool missing = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->cainfo && ::access(info->cainfo, R_OK) != 0;
  }();
  return missing;
}

std::string BuildUrl(const HttpRequestSpec& spec) {
  const char* scheme = spec.port == 443 ? "https://" : "http://";
  return scheme + spec.host + ":" + std::to_string(spec.port) + spec.path;
}

void ConfigureTransfer(CURL* h, const HttpRequestSpec& spec, const HttpRoute& route,
                       const std::string& url, CurlList& headerList, CurlList& connectTo,
                       Transfer& t) {
  curl_easy_reset(h);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Varnoke/1.0");
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(t.timeouts.connectMs));

  for (const auto& line : BuildRequestHeaderLines(spec.body, spec.token, spec.ifNoneMatch)) {
    Append(headerList, line);
  }
  // Only what the request needs goes out: no default Accept, no 100-continue
  // round trip, and no form content type on a POST without a body.
  Append(headerList, "Accept:");
  Append(headerList, "Expect:");
  if (spec.body.empty()) Append(headerList, "Content-Type:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headerList.get());

  if (spec.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(spec.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, spec.body.c_str());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }

  if (!route.connectTo.empty()) {
    Append(connectTo, "::" + route.connectTo);
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, connectTo.get());
    // An explicit route is never sent through a proxy.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  }
  if (SystemCaBundleMissing()) curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
  if (!route.caFile.empty()) {
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, AddTrustedCa);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &route.caFile);
  }

  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBodyBytes);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace

AttemptResult SendHttpRequest(const HttpRequestSpec& spec, HttpReply& reply) {
  AttemptResult result;
  reply = HttpReply{};
  const HttpRoute route = ReadHttpRoute();
  if (!route.error.empty()) {
    ReportHttpDiagnostic("HTTPS " + spec.method + " " + spec.path + " not sent: " + route.error);
    return result;
  }

  CURL* handle = AcquireConnection(ConnectionKey{spec.host, spec.port, route.connectTo, route.caFile});
  if (!handle) return result;

  Transfer t;
  t.timeouts = RequestTimeouts(spec.body.size(), spec.receiveTimeoutMs);
  t.bodyToSend = spec.body.size();
  const std::string url = BuildUrl(spec);
  CurlList headerList;
  CurlList connectTo;
  ConfigureTransfer(handle, spec, route, url, headerList, connectTo, t);
  const CURLcode code = curl_easy_perform(handle);
  // The handle keeps no pointer into this frame beyond the transfer.
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(handle, CURLOPT_CONNECT_TO, nullptr);

  result.responseArrived = t.headers.complete();
  result.transmissions = t.transmissions;
  if (result.responseArrived) {
    reply.status = t.headers.status();
    reply.etag = LimitedHeaderValue(t.headers, "ETag", kMaxHeaderChars);
    reply.mapRevision = LimitedHeaderValue(t.headers, "X-VRN-Map-Revision", kMaxHeaderChars);
    reply.retryAfterSeconds = QueryRetryAfter(t.headers, kRetryAfterCapSeconds);
    if (code == CURLE_OK && !t.bodyTooLong) {
      reply.body = std::move(t.body);
      result.ok = reply.status >= 200 && reply.status <= 299;
    }
  }
  ReleaseConnection(handle, !result.responseArrived);
  return result;
}
