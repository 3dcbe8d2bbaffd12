/*
 * Sends the queued urgent stops on a thread of its own, in rounds: send, then sleep until
 * ftgStopWakeCount moves or the destructor sets stop_. Count and flag share ftgStopWakeMutex; the
 * token is copied under stateMutex, and the two locks are not held together.
 */
#include "service/ftg_stop_lane.h"

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/http/reply_cap.h"
#include "platform/sys/system.h"
#include "service/ftg_outbox.h"
#include "service/reply_caps.h"
#include "state/shared_state.h"
#include "util/host_guard.h"

// thread_ is the last member, so waits_ and stop_ are initialised before Run can read them.
FtgStopLane::FtgStopLane(FtgOperationWaits& waits) : waits_(waits), thread_([this] { Run(); }) {}

FtgStopLane::~FtgStopLane() {
  {
    // Set under the mutex, or the change could fall between the thread's test of stop_ and its
    // sleep, and the join would hang.
    std::lock_guard<std::mutex> lock(ftgStopWakeMutex);
    stop_ = true;
  }
  ftgStopWakeCondition.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FtgStopLane::Run() {
  NameCurrentThread("vrn-ftgstop");
  const HttpReplyCapScope answers(kFtgReplyCap);
  std::uint32_t seen = 0;
  {
    std::lock_guard<std::mutex> lock(ftgStopWakeMutex);
    seen = ftgStopWakeCount;
  }
  while (true) {
    // Stops queued before the count was read are sent now; those queued
    // after it move the count.
    GuardThreadStep("the FTG stop lane", [this] {
      std::string token;
      {
        std::lock_guard<std::mutex> lock(stateMutex);
        token = authToken;
      }
      RunFtgUrgentStops(token, waits_);
    });
    std::unique_lock<std::mutex> lock(ftgStopWakeMutex);
    // Stops queued during a send are not missed: if the count went from 5 to 8 meanwhile, the wait
    // returns at once and one more round follows.
    ftgStopWakeCondition.wait(lock, [&] { return stop_ || ftgStopWakeCount != seen; });
    if (stop_) return;
    seen = ftgStopWakeCount;
  }
}
