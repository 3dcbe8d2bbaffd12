// The light lane: a thread of the service worker that sends the queued light
// work as soon as it is queued (FlushLightOutbox: light-status documents,
// lead-off switches, light commands, each in queue order). A switch thus never
// waits for another request of the worker, whose reads may each take their
// whole time-out. One thread sends every light command, so two commands for
// one light leave in the order they were queued, the later once the earlier
// has its answer or its request gave up. What the service did not take is
// kept by the lane and sent again when due (light_delivery.h): the lane then
// wakes by itself.
//
// A controller's click that finds the lane idle, its command the only light
// work and a connection kept open to the service starts the command's POST
// itself (HeldLightWake) and hands it to the lane, which waits for its
// answer and books it. Without a kept connection the lane sends it:
// connecting is not the host thread's to wait for.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "service/light_delivery.h"

class LightCommandSend;

class LightSender {
 public:
  // Starts the thread.
  LightSender();
  // Ends the thread; a flush that runs is finished first (at unload the abort
  // switch ends its requests at once). The caller must not hold stateMutex.
  ~LightSender();
  LightSender(const LightSender&) = delete;
  LightSender& operator=(const LightSender&) = delete;

 private:
  // The thread: RunUntilStopped, begun again when something it did threw.
  void Run();
  void RunUntilStopped();
  // The light work starter (shared_state.h): the running lane's
  // StartOnCaller.
  static bool StartOnActiveLane();
  bool StartOnCaller();
  // Books the answer of a command a caller started, if one waits.
  void FinishStarted();

  // Held while the lane sends, or while a caller starts a command for it.
  std::mutex sendMutex_;
  LightDelivery delivery_;  // guarded by sendMutex_
  bool stop_ = false;  // guarded by lightWakeMutex
  // A command a caller started, whose answer the lane waits for; guarded by
  // lightWakeMutex, set by the holder of sendMutex_.
  std::unique_ptr<LightCommandSend> started_;
  std::thread thread_;
};

// Where the worker's pass used to send light work itself (its pass, after each
// airport, after each sleep slice): wakes the light lane when any light queue
// holds work, when the lane keeps work for a token and one is set, or when
// its kept work fell due (by the clock a test moved). Work queued without a
// wake-up (lead-off switches) and work kept while no token was set thus
// leave within a pass. The caller must not hold stateMutex.
void HandOverLightWork();
