#include "service/light_sender.h"

#include <exception>
#include <mutex>
#include <string>

#include "platform/http/https_client.h"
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
      FlushLightOutbox(&signInPrompt_);
    } catch (const std::exception& e) {
      WriteLogLine(std::string("light lane: flush failed: ") + e.what());
    }
    std::unique_lock<std::mutex> lock(lightWakeMutex);
    lightWakeCondition.wait(lock, [&] { return stop_ || lightWakeCount != seen; });
    StampLatencyProbe(LatencyProbe::kLightLaneWoke);
  }
}

void HandOverLightWork() {
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (lightStatusOutbox.empty() && lightCommandOutbox.empty() && leadOffInhibitOutbox.empty()) return;
  }
  WakeLightSender();
}
