/*
 * Runs jobs on threads started on demand, each looping in Work() over one job list guarded by a
 * mutex.
 */
#include "localservice/task_queue.h"

#include <system_error>
#include <utility>

ElasticTaskQueue::ElasticTaskQueue(std::size_t maxThreads) : maxThreads_(maxThreads) {}

ElasticTaskQueue::~ElasticTaskQueue() { shutdown(); }

void ElasticTaskQueue::enqueue(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.push_back(std::move(job));
  // A woken worker stays counted in idle_ until it retakes the mutex, so with one idle and two
  // jobs queued, 1 >= 2 fails and a thread starts.
  if (idle_ >= jobs_.size() || threads_.size() >= maxThreads_) {
    wake_.notify_one();
    return;
  }
  try {
    threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No thread to be had: the job waits for a running one.
    wake_.notify_one();
  }
}

void ElasticTaskQueue::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Joining must happen outside the lock, as workers need it to finish; a repeated call finds no
    // threads.
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads) thread.join();
}

void ElasticTaskQueue::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
    --idle_;
    if (jobs_.empty()) return;  // stopping, nothing left to run
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}
