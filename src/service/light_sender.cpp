#include "service/light_sender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <mutex>
#include <string>

#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "platform/sys/probe.h"
#include "platform/sys/system.h"
#include "service/light_flush.h"
#include "service/reply_caps.h"
#include "service/sign_in_prompt.h"
#include "state/shared_state.h"
#include "util/log.h"

LightSender::LightSender(SignInPromptGate& signInPrompt)
    : signInPrompt_(signInPrompt), thread_([this] { Run(); }) {}

LightSender::~LightSender() {
  {
    std::lock_guard<std::mutex> lock(lightWakeMutex);
    stop_ = true;
  }
  lightWakeCondition.notify_all();
  if (thread_.joinable()) thread_.join();
}

namespace {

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

void LightSender::Run() {
  NameCurrentThread("vrn-light");
  const HttpReplyCapScope answers(kStatusReplyCap);
  while (true) {
    // The count is read before the look at the queues: work queued after
    // that look moves it, so no wake-up is lost.
    std::uint32_t seen = 0;
    {
      std::lock_guard<std::mutex> lock(lightWakeMutex);
      if (stop_) return;
      seen = lightWakeCount;
    }
    try {
      FlushLightOutbox(delivery_, &signInPrompt_);
    } catch (const std::exception& e) {
      WriteLogLine(std::string("light lane: flush failed: ") + e.what());
    }
    const std::int64_t due = std::max(DueNs(delivery_.NextDue()), SteadyNanoseconds() + kLeastLaneWaitNs);
    keptWorkDueNs.store(due);
    keptWorkWaitsForToken.store(delivery_.WaitsForToken());
    // The platform's clock decides when kept work is due; the wait runs on
    // real time, so a clock a test moved ends it at the worker's next
    // hand-over.
    std::unique_lock<std::mutex> lock(lightWakeMutex);
    while (!stop_ && lightWakeCount == seen) {
      const std::int64_t now = SteadyNanoseconds();
      if (now >= due) break;
      lightWakeCondition.wait_for(lock, std::chrono::nanoseconds(std::min<std::int64_t>(due - now, 3'600'000'000'000)));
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
