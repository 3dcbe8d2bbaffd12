#include "service/light_sender.h"

#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "platform/http/https_client.h"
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
    {
      std::lock_guard<std::mutex> send(lightSendMutex);
      // A command started elsewhere goes first: it left the queue before
      // anything the queue holds now.
      FinishStartedHere();
      if (stopping) return;
      try {
        FlushLightOutbox(&signInPrompt_);
      } catch (const std::exception& e) {
        WriteLogLine(std::string("light lane: flush failed: ") + e.what());
      }
    }
    std::unique_lock<std::mutex> lock(lightWakeMutex);
    lightWakeCondition.wait(lock, [&] { return stop_ || lightWakeCount != seen; });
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
      // commands) stay the lane's.
      if (authToken.empty() || lightCommandOutbox.size() != 1 || !lightStatusOutbox.empty() ||
          !leadOffInhibitOutbox.empty()) {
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
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (lightStatusOutbox.empty() && lightCommandOutbox.empty() && leadOffInhibitOutbox.empty()) return;
  }
  WakeLightSender();
}
