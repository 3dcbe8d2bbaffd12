// Inside the asynchronous lanes: the state of a lane and of one request, and
// the events the engine reports about a request. Only async_lane.cpp and
// async_session.cpp use this header.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/http/async_completion.h"
#include "platform/http/transfer.h"

struct AsyncSession;
struct AsyncRequest;

// Reached through a shared pointer held by the lane's owner and by each of
// its requests, so it outlives an owner whose requests did not close.
struct AsyncLaneState {
  std::mutex mutex;
  std::condition_variable drained;  // a request closed or a hook call ended

  // Guarded by mutex.
  AsyncSession* session = nullptr;  // the lane holds one reference when set
  std::shared_ptr<AsyncRequest> current;
  // Finished or cancelled requests whose handle the engine has not closed yet.
  std::vector<std::shared_ptr<AsyncRequest>> retiring;
  std::deque<AsyncCompletion> completions;
  int nextId = 1;
  bool stopping = false;
  int hookCalls = 0;  // hook calls for this lane's completions still running
};

struct AsyncRequest {
  std::shared_ptr<AsyncLaneState> lane;
  AsyncSession* session = nullptr;  // where it runs (the lane holds a reference)
  int id = 0;
  int timeout = 4;  // seconds

  // Guarded by lane->mutex.
  int state = kAsyncSent;
  bool enqueued = false;  // its one completion is queued
  int ok = 0;
  int status = 0;
  int retryAfter = 0;

  // The transfer: set up by StartAsyncGet, then touched by the engine thread
  // alone (its callbacks included) until the handle is closed.
  CURL* handle = nullptr;
  // Where its connection goes (URL scheme, host and port, route, extra CA):
  // requests with the same one can take a connection another left open.
  std::string destination;
  bool inMulti = false;
  bool handleClosed = false;
  TransferSetup setup;
  Transfer transfer;
};

enum class AsyncEvent {
  kTransferDone,   // the transfer ended with `code` (the engine closes it next)
  kAborted,        // the abort switch ends it (the engine closes it next)
  kHandleClosing,  // the engine removed and freed the handle
};

// What the engine tells the lane about a request; engine thread only.
void OnAsyncHttpStatus(const std::shared_ptr<AsyncRequest>& request, AsyncEvent event,
                       CURLcode code);
