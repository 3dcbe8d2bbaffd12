// One thread's wait for a signal from other threads, or for input on sockets
// that other threads hand it while it waits, or for a time another thread set
// (an eventfd, a timerfd and an epoll set on Linux). Where the kernel gives
// none of them, signals still end the wait (on a condition variable) and
// sockets cannot be watched.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class EventWait {
 public:
  EventWait();
  ~EventWait();
  EventWait(const EventWait&) = delete;
  EventWait& operator=(const EventWait&) = delete;

  // Ends the current wait, or the next one when none runs. Any thread.
  void Signal();
  // Input on `fd` (or its hang-up) ends every wait until Unwatch. Any
  // thread, also while the wait runs; false when it cannot be watched.
  bool Watch(int fd);
  void Unwatch(int fd);
  // Ends the current wait, or the next, at the latest `ns` from now (real
  // time); replaces the time set before. Any thread. Only while sockets can
  // be watched.
  void EndWithin(std::int64_t ns);
  // Waits until a signal, input on a watched socket or `timeoutNs`; takes
  // the signal. The waiting thread only.
  void Wait(std::int64_t timeoutNs);

 private:
  int eventFd_ = -1;
  int timerFd_ = -1;
  int epollFd_ = -1;
  // Without an epoll set.
  std::mutex mutex_;
  std::condition_variable condition_;
  bool signalled_ = false;
};
