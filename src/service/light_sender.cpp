#include "service/light_sender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "platform/http/https_client.h"
#include "platform/sys/clock.h"
#include "platform/sys/probe.h"
#include "platform/sys/system.h"
#include "service/light_flush.h"
#include "service/light_push.h"
#include "service/reply_caps.h"
#include "service/sign_in_prompt.h"
#include "state/shared_state.h"
#include "util/log.h"

namespace {

// Held by whoever sends light work: the lane for each flush, and a thread
// that starts a command itself (SendLightCommandHere) until the lane has it.
// One sender at a time keeps the queue's order. Taken before stateMutex and
// lightWakeMutex, never while holding either.
std::mutex lightSendMutex;
bool laneRunning = false;            // guarded by lightSendMutex
StartedLightCommandPtr startedHere;  // guarded by lightSendMutex: the lane finishes it

// The command another thread started, answered and booked. Caller holds
// lightSendMutex.
void FinishStartedHere() {
  if (!startedHere) return;
  try {
    FinishLightCommand(std::move(startedHere));
  } catch (const std::exception& e) {
    WriteLogLine(std::string("light lane: status POST failed: ") + e.what());
  }
}

}  // namespace

LightSender::LightSender(SignInPromptGate& signInPrompt) : signInPrompt_(signInPrompt) {
  {
    std::lock_guard<std::mutex> send(lightSendMutex);
    laneRunning = true;
  }
  thread_ = std::thread([this] { Run(); });
}

LightSender::~LightSender() {
  {
    // No command is started elsewhere from now on; one started before is
    // finished by the thread before it ends.
    std::lock_guard<std::mutex> send(lightSendMutex);
    laneRunning = false;
  }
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
    bool stopping = false;
    {
      std::lock_guard<std::mutex> lock(lightWakeMutex);
      stopping = stop_;
      seen = lightWakeCount;
    }
    std::int64_t due = 0;
    {
      std::lock_guard<std::mutex> send(lightSendMutex);
      // A command started elsewhere goes first: it left the queue before
      // anything the queue holds now.
      FinishStartedHere();
      if (stopping) return;
      try {
        FlushLightOutbox(delivery_, &signInPrompt_);
      } catch (const std::exception& e) {
        WriteLogLine(std::string("light lane: flush failed: ") + e.what());
      }
      // Under the send lock, so a click that sends itself sees what the lane
      // keeps as it is now.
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
      lightWakeCondition.wait_for(lock, std::chrono::nanoseconds(std::min<std::int64_t>(due - now, 3'600'000'000'000)));
    }
    StampLatencyProbe(LatencyProbe::kLightLaneWoke);
  }
}

bool SendLightCommandHere() {
  std::unique_lock<std::mutex> send(lightSendMutex, std::try_to_lock);
  if (!send.owns_lock() || !laneRunning || startedHere) return false;
  std::string what;
  try {
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      // Only what the lane would send next, and only with a token: the rest
      // of the lane's rules (the sign-in prompt, the documents before
      // commands, the work it keeps to send again) stay the lane's.
      if (authToken.empty() || lightCommandOutbox.size() != 1 || !lightStatusOutbox.empty() ||
          !leadOffInhibitOutbox.empty() || keptWorkWaitsForToken.load() ||
          SteadyNanoseconds() >= keptWorkDueNs.load()) {
        return false;
      }
      LightCommand command = std::move(lightCommandOutbox.front());
      lightCommandOutbox.pop_front();
      what = "status POST " + command.airport + "/" + command.name;
      startedHere = OpenLightCommand(LightCommandContext{myCallsign, authToken, tokenAuth.tokenGeneration},
                                     std::move(command));
    }
    const HttpReplyCapScope answers(kStatusReplyCap);
    SendOpenedLightCommand(*startedHere);
  } catch (const std::exception& e) {
    // As the lane's flush says of a command whose send failed; the command
    // is not sent again.
    startedHere.reset();
    WriteLogLine(what + " failed: " + e.what());
  }
  send.unlock();
  // The lane waits for the answer; the queue's wake-up may have come before
  // the command was here.
  WakeLightSender();
  return true;
}

bool LightLaneIdleForTest() {
  std::unique_lock<std::mutex> send(lightSendMutex, std::try_to_lock);
  if (!send.owns_lock() || !laneRunning || startedHere) return false;
  std::lock_guard<std::mutex> lock(stateMutex);
  return lightCommandOutbox.empty() && lightStatusOutbox.empty() && leadOffInhibitOutbox.empty();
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
