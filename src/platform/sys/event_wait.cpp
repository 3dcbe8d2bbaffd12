#include "platform/sys/event_wait.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace {

bool AddInput(int epollFd, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  return epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event) == 0;
}

// Takes what the descriptor has to read (a count), so it stops ending waits.
void Drain(int fd) {
  std::uint64_t taken = 0;
  while (read(fd, &taken, sizeof taken) < 0 && errno == EINTR) {
  }
}

}  // namespace

EventWait::EventWait() {
  eventFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  timerFd_ = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (eventFd_ < 0 || timerFd_ < 0 || epollFd_ < 0 || !AddInput(epollFd_, eventFd_) || !AddInput(epollFd_, timerFd_)) {
    for (int fd : {eventFd_, timerFd_, epollFd_}) {
      if (fd >= 0) close(fd);
    }
    eventFd_ = timerFd_ = epollFd_ = -1;
  }
}

EventWait::~EventWait() {
  for (int fd : {eventFd_, timerFd_, epollFd_}) {
    if (fd >= 0) close(fd);
  }
}

void EventWait::Signal() {
  if (epollFd_ >= 0) {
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

bool EventWait::Watch(int fd) { return epollFd_ >= 0 && fd >= 0 && AddInput(epollFd_, fd); }

void EventWait::Unwatch(int fd) {
  if (epollFd_ >= 0 && fd >= 0) epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
}

void EventWait::EndWithin(std::int64_t ns) {
  if (timerFd_ < 0) return;
  if (ns < 1) ns = 1;  // zero would disarm it
  itimerspec time{};
  time.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  time.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  timerfd_settime(timerFd_, 0, &time, nullptr);
}

void EventWait::Wait(std::int64_t timeoutNs) {
  if (timeoutNs < 0) timeoutNs = 0;
  if (epollFd_ < 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    condition_.wait_for(lock, std::chrono::nanoseconds(timeoutNs), [this] { return signalled_; });
    signalled_ = false;
    return;
  }
  // Rounded up, so a wait for a moment to come never ends just before it.
  const std::int64_t ms = (timeoutNs + 999'999) / 1'000'000;
  epoll_event events[4];
  const int count = epoll_wait(epollFd_, events, 4, ms > 3'600'000 ? 3'600'000 : static_cast<int>(ms));
  for (int i = 0; i < count; ++i) {
    if (events[i].data.fd == eventFd_ || events[i].data.fd == timerFd_) Drain(events[i].data.fd);
  }
}
