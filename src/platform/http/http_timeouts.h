// The time-outs of one request. Name resolution and connecting (TLS handshake
// included) share one budget; sending the request may take longer for larger
// bodies (uploads of megabytes); each wait for reply bytes has its own limit.
#pragma once

#include <cstddef>

struct HttpTimeouts {
  int connectMs = 0;  // resolve + connect + TLS handshake
  int sendMs = 0;     // the whole request, headers and body
  int receiveMs = 0;  // the longest silence while waiting for reply bytes
};

// The send time-out for a body of `bodyLength` bytes: the base of 2,000 ms
// plus one millisecond per 64 bytes, at most 60,000 ms extra.
int SendTimeoutMs(std::size_t bodyLength);

// The time-outs of a request with that body; `receiveTimeoutMs` above 0
// replaces the default receive limit of 4,000 ms.
HttpTimeouts RequestTimeouts(std::size_t bodyLength, int receiveTimeoutMs);

// Test only: replaces the base values (resolve+connect, send base, default
// receive), of the asynchronous lanes' requests too, so that time-outs can be
// shown without long waits, or a loaded test machine gets more time to
// connect. Zero or negative values restore the defaults. Thread-safe.
void SetHttpTimeoutsForTest(int connectMs, int sendBaseMs, int receiveMs);
