// The FTG stop lane: a thread of the service worker that sends the stops of
// an emergency stop (ftgUrgentOutbox) as soon as they are queued, all at
// once, beside whatever request the worker is waiting for: an emergency stop
// never waits behind a GO whose answer trickles. What does not go through is
// kept in the worker's FtgOperationWaits, as any stop is, and goes again
// with the worker's passes.
#pragma once

#include <thread>

#include "service/ftg_kept_ops.h"

class FtgStopLane {
 public:
  // Starts the thread; `waits` (the worker's) outlives the lane and is
  // touched only under stateMutex.
  explicit FtgStopLane(FtgOperationWaits& waits);
  // Ends the thread once its stops in flight are answered (at unload the
  // abort switch ends their requests at once). The caller must not hold
  // stateMutex.
  ~FtgStopLane();
  FtgStopLane(const FtgStopLane&) = delete;
  FtgStopLane& operator=(const FtgStopLane&) = delete;

 private:
  void Run();

  FtgOperationWaits& waits_;
  bool stop_ = false;  // guarded by ftgStopWakeMutex
  std::thread thread_;
};
