#include "service/light_sender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <mutex>
#include <string>

#include "platform/http/https_client.h"
#include "platform/http/trust_store.h"
#include "platform/sys/clock.h"
#include "platform/sys/probe.h"
#include "platform/sys/system.h"
#include "service/light_flush.h"
#include "service/reply_caps.h"
#include "state/shared_state.h"
#include "util/host_guard.h"
#include "util/log.h"

namespace {

// The lane a caller may start a command for. Lock order: activeLaneMutex,
// then a lane's sendMutex_, then stateMutex.
std::mutex activeLaneMutex;
LightSender* activeLane = nullptr;  // guarded by activeLaneMutex

// What the lane keeps, as the worker's hand-over looks at it: when its kept
// work falls due (steady ns; the maximum for never) and whether it waits for
// a token.
std::atomic<std::int64_t> keptWorkDueNs{std::numeric_limits<std::int64_t>::max()};
std::atomic<bool> keptWorkWaitsForToken{false};

// A lane with nothing due to do looks again at least this late, so that work
// due now that it could not send never turns its wait into a spin.
constexpr std::int64_t kLeastLaneWaitNs = 50'000'000;

std::int64_t DueNs(double dueSeconds) {
  const double ns = dueSeconds * 1e9;
  if (!(ns < static_cast<double>(std::numeric_limits<std::int64_t>::max()))) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return static_cast<std::int64_t>(ns);
}

}  // namespace

bool LightSender::StartOnActiveLane() {
  try {
    std::lock_guard<std::mutex> lock(activeLaneMutex);
    return activeLane && activeLane->StartOnCaller();
  } catch (const std::exception& e) {
    WriteLogLine(std::string("light lane: start on the caller failed: ") + e.what());
  } catch (...) {
    WriteLogLine("light lane: start on the caller failed");
  }
  // The lane sends what is still queued.
  return false;
}

LightSender::LightSender() : thread_([this] { Run(); }) {
  std::lock_guard<std::mutex> lock(activeLaneMutex);
  activeLane = this;
  SetLightWorkStarter(StartOnActiveLane);
}

LightSender::~LightSender() {
  {
    // No caller starts anything for this lane from here on; one that does
    // now is done before the lane is told to stop, and the lane books it.
    std::lock_guard<std::mutex> lock(activeLaneMutex);
    if (activeLane == this) {
      activeLane = nullptr;
      SetLightWorkStarter(nullptr);
    }
  }
  {
    std::lock_guard<std::mutex> lock(lightWakeMutex);
    stop_ = true;
  }
  lightWakeEvent.Signal();
  if (thread_.joinable()) thread_.join();
}

bool LightSender::StartOnCaller() {
  std::unique_lock<std::mutex> send(sendMutex_, std::try_to_lock);
  if (!send.owns_lock()) return false;  // the lane is sending: it takes the work next
  {
    std::lock_guard<std::mutex> lock(lightWakeMutex);
    if (stop_ || started_) return false;
  }
  std::unique_ptr<LightCommandSend> command;
  {
    const HttpReplyCapScope answers(kStatusReplyCap);
    // Called on the host's thread, which never reads a certificate bundle:
    // should the kept connection be dead and no store be free, the command
    // fails unsent, and the lane keeps it and sends it again.
    const BuiltTrustOnlyScope builtOnly;
    command = StartLoneLightCommand(delivery_);
  }
  if (!command) return false;
  if (!command->started()) return true;  // dropped at its start, and logged
  // Handed over with the wake count, which the lane reads before it looks
  // for work: whenever it looked, it finds the command or sees the count
  // moved. It drives the transfer to its end at once, so an answer libcurl
  // already read whole on this thread is booked now, not when a timer or
  // the socket (which then stays quiet) wakes the lane.
  {
    std::lock_guard<std::mutex> lock(lightWakeMutex);
    started_ = std::move(command);
    ++lightWakeCount;
  }
  // Let go before the wake: the lane's first step takes sendMutex_, and
  // finding it held would wake the lane twice for this command.
  send.unlock();
  lightWakeEvent.Signal();
  return true;
}

void LightSender::FinishStarted() {
  std::unique_ptr<LightCommandSend> command;
  {
    std::lock_guard<std::mutex> lock(lightWakeMutex);
    command = std::move(started_);
  }
  if (!command) return;
  RunLightCommandStep(command->command(), [&] { command->Finish(); });
}

void LightSender::Run() {
  // A click wakes the lane from the host's thread, which goes on drawing.
  YieldToWakersOnCurrentThread();
  NameCurrentThread("vrn-light");
  const HttpReplyCapScope answers(kStatusReplyCap);
  // What threw may throw again: the lane goes on a second later, or at the
  // next wake-up, not at once.
  while (!GuardThreadStep("the light lane", [this] { RunUntilStopped(); })) lightWakeEvent.Wait(1'000'000'000);
}

void LightSender::RunUntilStopped() {
  while (true) {
    // The count is read before the look at the queues: work queued after
    // that look moves it, so no wake-up is lost.
    std::uint32_t seen = 0;
    bool stop = false;
    {
      std::lock_guard<std::mutex> lock(lightWakeMutex);
      stop = stop_;
      seen = lightWakeCount;
    }
    std::int64_t due = 0;
    {
      std::lock_guard<std::mutex> send(sendMutex_);
      // A started command goes first: it was queued before anything else
      // that waits now.
      FinishStarted();
      if (stop) return;
      GuardThreadStep("the light lane's flush", [this] { FlushLightOutbox(delivery_); });
      due = std::max(DueNs(delivery_.NextDue()), SteadyNanoseconds() + kLeastLaneWaitNs);
      keptWorkDueNs.store(due);
      keptWorkWaitsForToken.store(delivery_.WaitsForToken());
    }
    // The platform's clock decides when kept work is due; the wait runs on
    // real time, so a clock a test moved ends it at the worker's next
    // hand-over.
    std::unique_lock<std::mutex> lock(lightWakeMutex);
    while (!stop_ && lightWakeCount == seen) {
      const std::int64_t now = SteadyNanoseconds();
      if (now >= due) break;
      lock.unlock();
      lightWakeEvent.Wait(std::min<std::int64_t>(due - now, 3'600'000'000'000));
      lock.lock();
    }
    StampLatencyProbe(LatencyProbe::kLightLaneWoke);
  }
}

void HandOverLightWork() {
  const bool due = SteadyNanoseconds() >= keptWorkDueNs.load();
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const bool queued = !lightStatusOutbox.empty() || !lightCommandOutbox.empty() || !leadOffInhibitOutbox.empty();
    const bool tokenBack = keptWorkWaitsForToken.load() && !authToken.empty();
    if (!queued && !tokenBack && !due) return;
  }
  WakeLightSender();
}
