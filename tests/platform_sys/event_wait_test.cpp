// The light lane's wait: ended by a signal, also one given before it began.
// Every wait below is an hour long, so only a signal can end it before the
// test's time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/sys/event_wait.h"

namespace {

constexpr std::int64_t kHourNs = 3'600'000'000'000;

TEST(EventWait, ASignalEndsTheWaitWhetherGivenBeforeOrDuringIt) {
  EventWait wait;
  wait.Signal();
  wait.Wait(kHourNs);  // given before: not lost

  std::atomic<bool> waiting{false};
  std::thread signaller([&] {
    while (!waiting.load()) std::this_thread::yield();
    wait.Signal();
  });
  waiting.store(true);
  wait.Wait(kHourNs);
  signaller.join();

  // Taken by the wait that ended: the next one runs to its time.
  wait.Wait(0);
}

}  // namespace
