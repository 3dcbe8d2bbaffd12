/*
 * Keeps four process-wide timestamps of HTTP attempts and their outcomes, written by the Note
 * functions and copied out by ReadHttpAnswerWatch.
 */
#include "platform/http/answer_watch.h"

#include <atomic>

#include "platform/http/http_abort.h"
#include "platform/sys/clock.h"

namespace {

std::atomic<std::int64_t> lastAnswerAt{0};
std::atomic<std::int64_t> unansweredSince{0};
std::atomic<std::int64_t> lastAttemptAt{0};
std::atomic<std::int64_t> lastUnansweredAt{0};

}  // namespace

HttpAnswerWatch ReadHttpAnswerWatch() {
  // Four separate loads, not one snapshot: a note may land in between.
  return HttpAnswerWatch{lastAnswerAt.load(), unansweredSince.load(), lastAttemptAt.load(), lastUnansweredAt.load()};
}

void NoteHttpAttempt() { lastAttemptAt.store(SteadyNanoseconds()); }

void NoteHttpAnswered() {
  lastAnswerAt.store(SteadyNanoseconds());
  unansweredSince.store(0);
}

void NoteHttpUnanswered() {
  if (HttpTransfersAborted()) return;
  const std::int64_t now = SteadyNanoseconds();
  lastUnansweredAt.store(now);
  std::int64_t none = 0;
  // Only the first failure since an answer sets the start: failures at 100 and 200 leave 100.
  unansweredSince.compare_exchange_strong(none, now);
}

void ResetHttpAnswerWatchForTest() {
  lastAnswerAt.store(0);
  unansweredSince.store(0);
  lastAttemptAt.store(0);
  lastUnansweredAt.store(0);
}
