// Whether stateMutex was held as each product log line beginning with a
// prefix was handed to the log: asked from a second thread, as a thread
// cannot ask that of a lock it may hold. Only the test's thread writes while
// the watch is set.
#pragma once

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "state/shared_state.h"
#include "util/log.h"

// Watches the lines beginning with `prefix` for as long as it lives; one
// watch at a time.
class LogLockWatch {
 public:
  explicit LogLockWatch(std::string prefix) {
    Prefix() = std::move(prefix);
    Held().clear();
    SetLogLineWatchForTest(&Note);
  }
  ~LogLockWatch() { SetLogLineWatchForTest(nullptr); }
  LogLockWatch(const LogLockWatch&) = delete;
  LogLockWatch& operator=(const LogLockWatch&) = delete;

  // Per watched line in order: stateMutex was held as it was written.
  static const std::vector<bool>& held() { return Held(); }

 private:
  static std::string& Prefix() {
    static std::string prefix;
    return prefix;
  }
  static std::vector<bool>& Held() {
    static std::vector<bool> held;
    return held;
  }
  static void Note(const std::string& text) {
    if (text.rfind(Prefix(), 0) != 0) return;
    Held().push_back(std::async(std::launch::async, [] {
                       if (!stateMutex.try_lock()) return true;
                       stateMutex.unlock();
                       return false;
                     }).get());
  }
};
