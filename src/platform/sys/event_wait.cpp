#include "platform/sys/event_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

EventWait::EventWait() { eventFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

EventWait::~EventWait() {
  if (eventFd_ >= 0) close(eventFd_);
}

void EventWait::Signal() {
  if (eventFd_ >= 0) {
    const std::uint64_t one = 1;
    // Full only after 2^64-2 signals nobody took; the wait ends either way.
    while (write(eventFd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = true;
  }
  condition_.notify_all();
}

void EventWait::Wait(std::int64_t timeoutNs) {
  if (timeoutNs < 0) timeoutNs = 0;
  if (eventFd_ < 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait_for(lock, std::chrono::nanoseconds(timeoutNs), [this] { return signalled_; });
    signalled_ = false;
    return;
  }
  // Rounded up, so a wait for a moment to come never ends just before it.
  const std::int64_t ms = (timeoutNs + 999'999) / 1'000'000;
  pollfd signal{eventFd_, POLLIN, 0};
  if (poll(&signal, 1, ms > 3'600'000 ? 3'600'000 : static_cast<int>(ms)) > 0) {
    // Takes the count, so it stops ending waits.
    std::uint64_t taken = 0;
    while (read(eventFd_, &taken, sizeof taken) < 0 && errno == EINTR) {
    }
  }
}
