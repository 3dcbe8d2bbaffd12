// One attempt of one HTTPS request on a pooled connection. The public calls
// of https_client.h make at most two of these.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/http/transfer.h"

struct HttpRequestSpec {
  std::string method;  // "GET" or "POST"
  std::string host;
  int port = 443;  // 443 means TLS; any other port plain HTTP
  std::string path;
  std::string body;         // POST only; empty sends no entity
  std::string token;        // empty: no Authorization header
  std::string ifNoneMatch;  // empty: no If-None-Match header
  int receiveTimeoutMs = 0; // 0: the default receive time-out
};

struct HttpReply {
  int status = 0;            // 0 when no response arrived
  std::string body;          // decoded; empty after a failed body read
  std::string etag;          // at most 255 characters, else empty
  std::string mapRevision;   // "X-VRN-Map-Revision", same limit
  int retryAfterSeconds = 0; // 0..300
};

struct AttemptResult {
  // The status line and headers of a final response were read.
  bool responseArrived = false;
  // A status 200-299 whose body was read completely.
  bool ok = false;
  // How often the request went out on a connection. libcurl sends it once
  // more by itself when a kept connection turns out dead before any answer;
  // that counts as the request's second attempt.
  int transmissions = 0;
};

// One attempt begun by StartHttpRequest and ended by FinishHttpRequest,
// possibly on another thread (never on two at once).
class StartedHttpRequest;

struct StartedHttpRequestDeleter {
  void operator()(StartedHttpRequest* request) const;
};
using StartedHttpRequestPtr = std::unique_ptr<StartedHttpRequest, StartedHttpRequestDeleter>;

// Takes the idle connection that the pool keeps open to host:port
// (AcquireKeptConnection), for an attempt that StartHttpRequest then begins
// on it; null when there is none. Never opens a connection, so it never
// waits for the network. Dropped unused, it leaves the connection as it was.
StartedHttpRequestPtr ReserveKeptConnection(const std::string& host, int port);

// Begins one attempt without waiting for anything: sets the connection up
// (`reserved`'s, when given: `spec` names its host and port) and lets
// libcurl write the request as far as it can at once (on a kept connection,
// all of it). Never null; an attempt that could not begin ends in
// FinishHttpRequest as SendHttpRequest would have ended it. A reserved
// connection that its peer closed since it was reserved carries nothing:
// FinishHttpRequest makes the attempt on a new connection.
StartedHttpRequestPtr StartHttpRequest(const HttpRequestSpec& spec, StartedHttpRequestPtr reserved = nullptr);

// Test only: called on the thread that starts an attempt once libcurl wrote
// what it could. While the transfer still runs, with the socket of the kept
// connection it went out on (-1 on a new connection, which still connects),
// and libcurl takes one more step on that thread after it: a test can hold
// there until the answer is in, so the start reads it whole, as it does when
// the service answers before libcurl's own look at the socket. With -1 when
// that look already read the whole answer. Null (the default): none.
using AttemptBegunHook = void (*)(int answerSocket);
void SetAttemptBegunHookForTest(AttemptBegunHook hook);

// Runs the started attempt to its end, as SendHttpRequest does.
AttemptResult FinishHttpRequest(StartedHttpRequest& request, HttpReply& reply);

// Makes one attempt. After a failed body read `reply` keeps the status and
// headers but its body is empty; without a response it is empty. The caller
// has checked the request with RequestRefusalReason. While the abort switch
// stands (http_abort.h) the attempt fails at once without a transmission.
// The body is read into the memory `reply.body` held before, so a caller
// that hands in its last reply's text reads without growing a new one.
AttemptResult SendHttpRequest(const HttpRequestSpec& spec, HttpReply& reply);
