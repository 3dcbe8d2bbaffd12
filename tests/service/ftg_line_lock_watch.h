// Whether stateMutex was held as each "ftg " line was handed to the log:
// asked from a second thread, as a thread cannot ask that of a lock it may
// hold. Only the test's thread writes while the watch is set.
#pragma once

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "state/shared_state.h"
#include "util/log.h"

inline std::vector<bool> heldAtFtgLines;

inline void NoteLockAtFtgLine(const std::string& text) {
  if (text.rfind("ftg ", 0) != 0) return;
  heldAtFtgLines.push_back(std::async(std::launch::async, [] {
                             if (!stateMutex.try_lock()) return true;
                             stateMutex.unlock();
                             return false;
                           }).get());
}

// Watches the "ftg " lines for as long as it lives.
class FtgLineLockWatch {
 public:
  FtgLineLockWatch() {
    heldAtFtgLines.clear();
    SetLogLineWatchForTest(&NoteLockAtFtgLine);
  }
  ~FtgLineLockWatch() { SetLogLineWatchForTest(nullptr); }
  FtgLineLockWatch(const FtgLineLockWatch&) = delete;
  FtgLineLockWatch& operator=(const FtgLineLockWatch&) = delete;
};
