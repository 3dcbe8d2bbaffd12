#include "service/worker.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "service/light_flush.h"
#include "service/worker_pass.h"
#include "state/shared_state.h"

void RunServiceWorker() {
  using namespace std::chrono_literals;
  while (!serviceStop.load()) {
    RunServicePass();
    // Six slices of 100 ms: a light command waits at most one slice.
    for (int slice = 0; slice < 6 && !serviceStop.load(); ++slice) {
      std::this_thread::sleep_for(100ms);
      if (serviceStop.load()) break;
      FlushLightOutbox();
    }
  }
}

std::uint32_t WaitForWake(std::uint32_t seenCount, double timeoutSeconds,
                          const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> lock(wakeMutex);
  const auto timeout = std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0);
  wakeCondition.wait_for(lock, timeout, [&] { return wakeCount != seenCount || stop.load(); });
  return wakeCount;
}
