// One transfer as libcurl runs it, blocking or on an asynchronous lane: the
// options every request gets, what the reply brings (headers, a capped body)
// and the watch over its time-outs.
//
// Time-outs watch real network time. They deliberately do not read the
// platform clock, whose test offset would break requests in flight.
//
// Limits of a transfer (HttpTimeouts):
//   - resolving and connecting, TLS handshake included: connectMs from the
//     set-up (libcurl's connect time-out and the watch alike); a blocking
//     request is set up once the certificates to trust are parsed
//     (trust_store.h);
//   - sending the request: sendMs from the moment the connection is ready;
//   - silence while waiting for the reply or inside its body: receiveMs;
//   - overall, from the moment the connection is ready: sendMs + receiveMs,
//     plus one millisecond for every 64 bytes of the reply (the rate the send
//     time-out grants an upload), at most 60,000 ms more, so a server that
//     trickles a byte now and then cannot hold a request for ever;
//   - for a blocking request, its thread's HttpDeadlineScope, when there is
//     one: a deadline for all of it, connecting included;
//   - the abort switch (http_abort.h).
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/http_route.h"
#include "platform/http/http_timeouts.h"
#include "platform/http/real_clock.h"
#include "platform/http/reply_headers.h"
#include "platform/http/session_rules.h"
#include "platform/http/trust_store.h"

// A reply body longer than this is a failed read, not unbounded memory, nor
// seconds spent parsing it. Callers may set a smaller cap for what they read
// (HttpReplyCapScope, reply_cap.h).
inline constexpr std::size_t kMaxReplyBodyBytes = 4u * 1024u * 1024u;

// A kept connection idle longer than this is closed by libcurl instead of
// used again (libcurl's own default, set on every handle so that the pool
// can count on it).
inline constexpr long kKeptConnectionMaxIdleSeconds = 118;


struct CurlListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlList = std::unique_ptr<curl_slist, CurlListDeleter>;

// Appends one line; a failed allocation leaves the list as it was.
void AppendLine(CurlList& list, const std::string& line);

// What one transfer collects while libcurl runs it. The callbacks below
// touch it on the thread that drives the transfer only.
struct Transfer {
  ReplyHeaders headers;
  std::string body;
  std::size_t maxBody = kMaxReplyBodyBytes;  // a longer body is a failed read
  bool bodyTooLong = false;
  std::size_t bodyBytesSeen = 0;  // when it was too long: the bytes it had reached
  bool timedOut = false;  // a limit of the watch ended it
  char errorText[CURL_ERROR_SIZE] = {};  // libcurl's words for a failure

  HttpTimeouts timeouts;
  std::size_t bodyToSend = 0;
  std::int64_t startedAt = 0;  // when the transfer was set up
  std::int64_t deadline = 0;   // a blocking caller's HttpDeadlineScope; 0: none
  bool connected = false;
  bool sent = false;
  int transmissions = 0;
  // With true, libcurl may not send the request a second time on a fresh
  // connection when a kept one died without an answer: a POST may have
  // reached the service and must not be applied twice.
  bool onceOnly = false;
  std::int64_t connectedAt = 0;
  std::int64_t lastReceiveActivity = 0;
  // The reply body's bytes received as they came (before decoding), as
  // libcurl last reported them, and those its head announced once it is in
  // (the most there can be while that is not known).
  curl_off_t replyBytesIn = 0;
  curl_off_t announcedReplyBytes = std::numeric_limits<curl_off_t>::max();
};

// The request's parts that libcurl reads while the transfer runs; they must
// stay where they are until it ended.
struct TransferSetup {
  std::string url;
  HttpRoute route;
  CurlList headerLines;
  CurlList connectTo;
};

// "https://host:443/path" for port 443, plain "http://" for any other port
// (test peers only).
std::string BuildUrl(const std::string& host, int port, const std::string& path);

// Resets `handle` and gives it everything a request of ours needs: HTTP/1.1,
// the session rules, compressed replies, certificate checks, the route, the
// header lines, the time-out watch over `t` and the collection of the reply
// into `t`. The caller adds the method, the trust (below) and whatever it
// wants to see itself. `t.timeouts` (and `t.deadline`, when there is one)
// must be set.
void ConfigureTransfer(CURL* handle, TransferSetup& setup, Transfer& t);

// The part of ConfigureTransfer that is the same for every request of a
// handle to one destination (`route`) under one proxy choice (SessionProxy): what a handle
// kept between requests sets once. `route` and `connectTo` must stay where
// they are while the handle uses them. libcurl loads no certificates: a new
// connection trusts the store of the TrustLease (trust_store.h, for the
// route's extra CA) that each transfer gives as CURLOPT_SSL_CTX_DATA, or
// the caller sets a CURLOPT_SSL_CTX_FUNCTION of its own.
void ConfigureDestination(CURL* handle, const HttpRoute& route, const ProxyChoice& proxy, CurlList& connectTo);

// The TLS set-up of a new connection (`sslContext`, an SSL_CTX) in a
// CURLOPT_SSL_CTX_FUNCTION: it verifies with `store` and refuses
// renegotiation, which would verify again, later, with a store by then lent
// to another holder. Without a store, the code the handshake ends with, as
// `miss` says why: a bundle that cannot be read, else a cancellation (the
// parse given up, or no store free on a thread that may build none).
CURLcode TrustConnection(void* sslContext, X509_STORE* store, TrustMiss miss);

// The lines every request's header list ends with: no default Accept, no
// 100-continue round trip.
void AppendClosingHeaderLines(CurlList& lines);

// The part of ConfigureTransfer that is the request's own: the time-outs,
// the watch over `t`, the collection into `t` and the header list. Sets the
// URL too unless `url` is null (a kept handle whose URL did not change).
// `headers` must stay where it is until the transfer ended.
void ConfigureRequestOptions(CURL* handle, const char* url, curl_slist* headers, Transfer& t);

// The default callbacks ConfigureTransfer installs, for callers that wrap
// them. Each returns what libcurl expects of that callback.
size_t TransferHeaderLine(Transfer& t, const char* data, size_t length);
size_t TransferBodyBytes(Transfer& t, const char* data, size_t length);
// False when the request must not go out on this connection (a second
// transmission of a once-only request).
bool TransferConnected(Transfer& t);
// False when the transfer must end now (a limit passed or the abort switch).
// A reply already in whole (its announced length) is never ended by a limit:
// the driver read it late, the peer was not slow.
bool TransferMayGoOn(Transfer& t, curl_off_t uploaded);

// After a transfer of `method` to `target` (a path or a whole URL): a body
// that passed its cap is reported (http_diagnostics.h) with the cap and the
// size, once while that path's answers keep passing it; an answer read whole
// within its cap ends the streak. Thread-safe.
void NoteReplyCap(std::string_view method, std::string_view target, const Transfer& t);

// The first moment (RealSteadyNanoseconds) at which TransferMayGoOn would end
// the transfer if nothing moved until then: the driver of the transfer must
// run libcurl by then, as libcurl's own timers do not know of the watch.
std::int64_t TransferWatchDeadline(const Transfer& t);

