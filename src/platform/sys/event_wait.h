// One thread's wait for a signal from other threads (an eventfd on Linux).
// Where the kernel gives none, signals still end the wait (on a condition
// variable).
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
  // Waits until a signal or `timeoutNs`; takes the signal. The waiting
  // thread only.
  void Wait(std::int64_t timeoutNs);

 private:
  int eventFd_ = -1;
  // Without an eventfd.
  std::mutex mutex_;
  std::condition_variable condition_;
  bool signalled_ = false;
};
