// The server's threads. cpp-httplib gives every open connection a thread of
// its own for as long as it stays open, so a fixed pool would let held long
// polls and idle keep-alive connections starve every other request. This
// queue starts a thread whenever no idle one is waiting, up to a limit far
// above what a test or the demo opens, and keeps idle threads for the next
// connections.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

class ElasticTaskQueue : public httplib::TaskQueue {
 public:
  explicit ElasticTaskQueue(std::size_t maxThreads);
  ~ElasticTaskQueue() override;

  // Runs `job` on an idle thread, or on a new one while below the limit;
  // beyond it the job waits for the first thread that comes free.
  void enqueue(std::function<void()> job) override;

  // Lets the queued jobs run, then ends and joins every thread.
  void shutdown() override;

 private:
  void Work();

  const std::size_t maxThreads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_.
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};
