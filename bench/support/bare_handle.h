// A bare libcurl easy handle against the local service, set up once as an
// application that keeps one handle would set it up, trusting the same CA
// set as our client (the system's bundle and the service's throw-away CA),
// parsed for each new connection as libcurl does for a handle of its own:
// the side our requests are compared with.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

#include "support/local_service.h"

class BareHandle {
 public:
  // A GET of `path` from the service, or a JSON POST of `body`; with
  // `ifNoneMatch` a revalidation. `token` is sent as the bearer token.
  BareHandle(const LocalService& service, const std::string& path, const std::string& body = "",
             const std::string& ifNoneMatch = "", const std::string& token = "BENCH-TOKEN");
  ~BareHandle();
  BareHandle(const BareHandle&) = delete;
  BareHandle& operator=(const BareHandle&) = delete;

  void SetBody(const std::string& body);

  // The status of one request on the handle's own connection; 0 when it failed.
  long Perform();
  // The same request on the kept connection of our client's pool: the handle
  // runs in libcurl's own multi loop on the pooled connection's multi handle,
  // which holds that connection. 0 also when it had to open one of its own.
  long PerformOnPooledConnection();
  std::string& body() { return body_; }
  const std::string& etag() const { return etag_; }
  // When libcurl last had the connection ready and wrote the request next
  // (steady clock nanoseconds).
  std::int64_t sendingAt() const { return sendingAt_; }

 private:
  const std::string url_;
  const std::string ca_;
  curl_slist* const connectTo_;
  curl_slist* headers_ = nullptr;
  CURL* const curl_;
  std::string body_;
  std::string postBody_;
  std::string etag_;
  std::int64_t sendingAt_ = 0;
};
