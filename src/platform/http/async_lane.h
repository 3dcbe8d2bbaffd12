// Asynchronous HTTPS lanes: several GET requests open at once without a
// thread blocked on any of them. Each lane runs at most one request at a
// time; all lanes share one asynchronous session (async_session.h), whose
// engine thread drives every transfer on one libcurl multi handle. The end of
// every request (answer, error, cancellation) becomes exactly one
// AsyncCompletion in the lane's queue, which the owner drains whenever it
// likes; after each queued completion the engine calls the process-wide
// completion hook (completion_hook.h), so the owner can wake up at once.
//
// Ids of a lane run 1, 2, 3 ...; 0 never names a request. StartAsyncGet,
// CancelAsyncRequest, TakeCompletions and ShutdownAsyncLane are meant for
// one owning thread; they are thread-safe among themselves and with the
// engine. None of them may be called from inside the completion hook.
//
// Unloading: AbortHttpTransfers (http_abort.h) cancels every request in
// flight on every lane. A completion that arrives after its lane began
// shutting down, or while the abort switch stands, is still queued but calls
// no hook, so no code of the lane's owner runs for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/http/async_completion.h"

struct AsyncLaneState;

class AsyncHttpLane {
 public:
  AsyncHttpLane();
  // Shuts the lane down. Its state is freed only once every request of the
  // lane has closed; a lane that did not drain leaves it allocated, so the
  // engine never touches freed memory.
  ~AsyncHttpLane();
  AsyncHttpLane(const AsyncHttpLane&) = delete;
  AsyncHttpLane& operator=(const AsyncHttpLane&) = delete;

  AsyncLaneState& state() const { return *state_; }
  const std::shared_ptr<AsyncLaneState>& shared() const { return state_; }

 private:
  std::shared_ptr<AsyncLaneState> state_;
};

// Starts one GET of `path` from host:port (443 means TLS) with the bearer
// `token` (none when empty) and returns its id; 0 when the lane is stopping
// or already has a request in flight (nothing else happens then). A returned
// id always leads to exactly one AsyncCompletion with that id, also when the
// request could not be sent. `timeoutSeconds` is the longest silence while
// waiting for the reply or inside it; 0 or less means 4.
int StartAsyncGet(AsyncHttpLane& lane, const std::string& host, int port, const std::string& path,
                  const std::string& token, int timeoutSeconds);

// Cancels the lane's current request when its id is `id`, writing its state
// at that moment to `stateOut` when given. False when `id` is not the current
// request (finished, cancelled or never issued). The cancelled request's
// completion comes later, with closing 1, once the engine closed it.
bool CancelAsyncRequest(AsyncHttpLane& lane, int id, int* stateOut);

// Moves every queued completion, oldest first, to the end of `out`; returns
// how many.
int TakeCompletions(AsyncHttpLane& lane, std::vector<AsyncCompletion>& out);

// Stops the lane (every later StartAsyncGet returns 0), cancels its current
// request and waits until its requests have closed, at most the longest
// time-out among them plus 2 s. True when drained: the lane then gives up its
// session reference (the last lane to go closes the session). False when the
// time ran out; the lane keeps its session reference and its state stays
// allocated.
bool ShutdownAsyncLane(AsyncHttpLane& lane);
