#include "platform/http/http_abort.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "platform/http/real_clock.h"

namespace {

constexpr std::int64_t kUnloadBudgetMs = 900;
constexpr std::int64_t kLeastLastRequestMs = 500;

std::atomic<bool> aborted{false};
std::atomic<std::int64_t> abortedAt{0};  // real steady nanoseconds of the last abort

// The loops to wake. A loop's multi handle is removed before it is freed,
// and woken only under this mutex, so a wake never reaches a freed handle.
std::mutex& WakeupMutex() {
  static std::mutex mutex;
  return mutex;
}
std::set<CURLM*>& Wakeups() {  // guarded by WakeupMutex()
  static std::set<CURLM*> wakeups;
  return wakeups;
}

// Initial-exec, as scopedReplyCap in reply_cap.cpp: see there.
[[gnu::tls_model("initial-exec")]] thread_local std::int64_t scopedDeadlineNs = 0;

}  // namespace

void AbortHttpTransfers() {
  abortedAt.store(RealSteadyNanoseconds());
  aborted.store(true);
  std::lock_guard<std::mutex> lock(WakeupMutex());
  for (CURLM* multi : Wakeups()) curl_multi_wakeup(multi);
}

void ResumeHttpTransfers() { aborted.store(false); }

bool HttpTransfersAborted() { return aborted.load(); }

int LastRequestBudgetMs() {
  const std::int64_t sinceAbortMs = (RealSteadyNanoseconds() - abortedAt.load()) / 1000000;
  return static_cast<int>(std::max(kUnloadBudgetMs - sinceAbortMs, kLeastLastRequestMs));
}

HttpDeadlineScope::HttpDeadlineScope(int budgetMs) : previous_(scopedDeadlineNs) {
  scopedDeadlineNs = RealSteadyNanoseconds() + std::int64_t{std::max(budgetMs, 1)} * 1000000;
}

HttpDeadlineScope::~HttpDeadlineScope() { scopedDeadlineNs = previous_; }

std::int64_t ScopedHttpDeadlineNs() { return scopedDeadlineNs; }

AbortWakeup::AbortWakeup(CURLM* multi) : multi_(multi) {
  std::lock_guard<std::mutex> lock(WakeupMutex());
  Wakeups().insert(multi_);
}

AbortWakeup::~AbortWakeup() {
  std::lock_guard<std::mutex> lock(WakeupMutex());
  Wakeups().erase(multi_);
}
