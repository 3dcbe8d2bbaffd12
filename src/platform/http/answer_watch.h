// Whether the service still answers: when it last answered any request of
// the plug-in (any status), since when every attempt has gone without an
// answer, when the last attempt began, and when one last ended without an
// answer (an attempt under way has not ended: it says nothing yet). A connection watch reads it while
// a pass of stalled requests is still running, instead of waiting for the
// pass to end. Times are the platform clock's (SteadyNanoseconds); 0 means
// never. Thread-safe; every request of the client and of the lanes notes
// itself here.
#pragma once

#include <cstdint>

struct HttpAnswerWatch {
  std::int64_t lastAnswerAt = 0;
  std::int64_t unansweredSince = 0;  // 0 while the last attempt that ended was answered
  std::int64_t lastAttemptAt = 0;
  std::int64_t lastUnansweredAt = 0;
};

HttpAnswerWatch ReadHttpAnswerWatch();

// An attempt begins; it ended with a response (status line and headers);
// it ended without one (not counted while the abort switch stands).
void NoteHttpAttempt();
void NoteHttpAnswered();
void NoteHttpUnanswered();

// Test only: forgets everything noted.
void ResetHttpAnswerWatchForTest();
