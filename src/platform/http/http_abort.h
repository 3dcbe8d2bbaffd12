// Unloading the plug-in must not wait for the network. The abort switch ends
// every transfer in flight at once, blocking or on an asynchronous lane, as
// if no answer had come, and makes every transfer started while it stands
// fail at once: a stalled or trickling server cannot hold the unload.
//
// Every libcurl multi handle that runs transfers registers itself here
// (AbortWakeup), so the abort wakes its wait at once instead of at the next
// progress tick.
#pragma once

#include <cstdint>

typedef void CURLM;

// Sets the switch and wakes every registered transfer loop. Safe from any
// thread, at any time, any number of times.
void AbortHttpTransfers();

// Clears the switch: transfers run again (the plug-in's last request at
// unload, or a plug-in loaded again into the same process).
void ResumeHttpTransfers();

// Whether the switch is set.
bool HttpTransfersAborted();

// How long the requests an unloading plug-in still makes after the switch
// (its last claim release) may take in all, for an HttpDeadlineScope: what is
// left of 900 ms since the last AbortHttpTransfers, but never less than
// 500 ms, so that a slow stop of the workers does not starve the request.
int LastRequestBudgetMs();

// Bounds every blocking request that the constructing thread makes while the
// object lives by one deadline, `budgetMs` from now: a request ends there,
// failed, whatever it is doing (looking up the name, connecting, the TLS
// handshake, sending, waiting for the answer); none starts after it; and
// none is made a second time, as a repeat could only run into the same
// deadline. A connection made before the deadline still carries the request,
// however little of the budget is left. Scopes do not nest (the inner one
// wins until it ends).
class HttpDeadlineScope {
 public:
  explicit HttpDeadlineScope(int budgetMs);
  ~HttpDeadlineScope();
  HttpDeadlineScope(const HttpDeadlineScope&) = delete;
  HttpDeadlineScope& operator=(const HttpDeadlineScope&) = delete;

 private:
  std::int64_t previous_;
};

// The deadline of the calling thread's HttpDeadlineScope, on the real steady
// clock (real_clock.h); 0 when there is none.
std::int64_t ScopedHttpDeadlineNs();

// Registers `multi` for the object's lifetime: AbortHttpTransfers calls
// curl_multi_wakeup on it. The multi handle must outlive the object.
class AbortWakeup {
 public:
  explicit AbortWakeup(CURLM* multi);
  ~AbortWakeup();
  AbortWakeup(const AbortWakeup&) = delete;
  AbortWakeup& operator=(const AbortWakeup&) = delete;

 private:
  CURLM* multi_;
};
