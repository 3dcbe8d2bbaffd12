// The blocking HTTPS client every request of the plug-in goes through (the
// long-poll lanes excepted). Each call blocks until the reply was read or the
// transfer failed, and returns true only for a status 200-299 whose body was
// read completely. A GET that got no response at all is made once more.
// A non-2xx reply keeps its body; a failed body read (cut short, too long,
// silent) empties it and is not repeated. A request whose host, path, token
// or entity tag could not go out unchanged is refused unsent (false, status
// 0) and reported through http_diagnostics.h. Routing and trust for tests:
// http_route.h. A thread's cap on reply bodies: reply_cap.h. Thread-safe:
// any number of calls may run at once.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/http/reply_cap.h"

// GET `path` from host:port. An empty `token` sends no Authorization header.
bool HttpGet(const std::string& host, int port, const std::string& path, std::string& response,
             const std::string& token);

// GET with an entity tag: a non-empty `ifNoneMatch` goes out as If-None-Match.
// Every output that is not null is filled: the status (0 without an answer),
// the reply's ETag, its X-VRN-Map-Revision and its Retry-After in seconds (0
// when absent). An ETag that could not be sent back as If-None-Match (not
// visible ASCII alone) comes out empty. A 304 gives false with status 304.
bool HttpGetWithHeaders(const std::string& host, int port, const std::string& path,
                        std::string& response, const std::string& token,
                        const std::string& ifNoneMatch, int* status, std::string* etag,
                        std::string* mapRevision, int* retryAfter);

// POST the JSON text `body` (sent with the JSON content type when not empty).
// `status`, when not null, gets the HTTP status (0 without an answer). A POST
// goes out at most once: it is made again only when it never reached a
// connection, never after a time-out or a connection lost while it waited
// for its answer. `wentOut`, when not null, tells whether it went out, so
// the service may have applied it even when no answer came. `retryAfter`,
// when not null, gets the reply's Retry-After in seconds (0 when absent).
bool HttpPost(const std::string& host, int port, const std::string& path, const std::string& body,
              std::string& response, const std::string& token, int* status = nullptr,
              bool* wentOut = nullptr, int* retryAfter = nullptr);

// A POST begun on one thread and finished on another (never on two at
// once): StartHttpPost does what HttpPost does up to the request's going
// out, without waiting for anything; FinishHttpPost does the rest and
// reports as HttpPost does. The request is refused or not sent in the same
// cases as HttpPost's.
class StartedHttpPost;

struct StartedHttpPostDeleter {
  void operator()(StartedHttpPost* post) const;
};
using StartedHttpPostPtr = std::unique_ptr<StartedHttpPost, StartedHttpPostDeleter>;

StartedHttpPostPtr StartHttpPost(const std::string& host, int port, const std::string& path,
                                 const std::string& body, const std::string& token);

// The part of StartHttpPost that takes a connection, alone, for a thread
// that must never wait for the network (the host's): it takes only a
// connection that the client keeps open and idle to host:port, on which the
// POST goes out in one write, and never opens one (no name lookup, no
// connect, no TLS handshake). Null when there is none, or when no request
// may start now. StartHttpPost(post, ...) then begins the POST on it; a
// reservation dropped unused leaves the connection as it was. Should the
// peer close the connection before the POST begins (its keep-alive ran
// out), the POST does not go out there: FinishHttpPost sends it on a new
// connection, as its first attempt.
StartedHttpPostPtr ReserveKeptHttpPost(const std::string& host, int port);
void StartHttpPost(StartedHttpPost& reserved, const std::string& path, const std::string& body,
                   const std::string& token);

bool FinishHttpPost(StartedHttpPost& post, std::string& response, int* status = nullptr,
                    bool* wentOut = nullptr, int* retryAfter = nullptr);

// Opens `url` in the user's browser; the result is not reported.
void OpenInBrowser(const std::string& url);
