// What a lane reports of its requests: the completion handed to the owner
// and the states CancelAsyncRequest tells. Its own file so the lane's
// internals (async_request.h) need not include the lane's interface.
#pragma once

#include <string>

// The record handed to the owner for the end of one request.
struct AsyncCompletion {
  int id = 0;
  int ok = 0;          // 1 only for a complete answer with status 200-299
  int status = 0;      // the HTTP status; 0 when no response headers arrived
  int retryAfter = 0;  // seconds from the Retry-After header, 0..60
  int closing = 0;     // 1 when the request was cancelled and ended without an answer
  std::string body;    // the whole decoded body when ok is 1, otherwise empty
};

// States of a request, as CancelAsyncRequest reports them.
enum AsyncRequestState {
  kAsyncSent = 1,       // handed to the engine; the request is going out
  kAsyncReceiving = 2,  // on a connection, waiting for the response headers
  kAsyncReading = 3,    // reading the body
  kAsyncFinished = 4,
  kAsyncCancelled = 5,
};
