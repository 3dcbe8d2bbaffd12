// The waits the service asks for on the worker's plain reads.
#include "service/server_waits.h"

#include <gtest/gtest.h>

TEST(ServerWaits, OnlyABusyAnswerWithRetryAfterHoldsTheDocumentBack) {
  struct Case {
    int status;
    int retryAfter;
    double wait;  // 0: none
  } cases[] = {
      {503, 120, 120}, {429, 1, 1},   {503, 900, kMaxServerWaitSeconds},  // cut to the longest we grant
      {503, 0, 0},     {429, -5, 0},  {500, 120, 0}, {200, 120, 0}, {0, 120, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.status << " Retry-After " << c.retryAfter);
    ServerWaits waits;
    NoteServerAnswer(waits, "/a", c.status, c.retryAfter, 1000.0);
    if (c.wait > 0) {
      EXPECT_FALSE(ServerWaitOver(waits, "/a", 1000.0 + c.wait - 0.001));
    }
    EXPECT_TRUE(ServerWaitOver(waits, "/a", 1000.0 + c.wait));
    EXPECT_TRUE(ServerWaitOver(waits, "/b", 1000.0)) << "another document waits too";
  }
}

TEST(ServerWaits, AnAnswerReplacesTheWaitAndWaitsThatAreOverGo) {
  ServerWaits waits;
  NoteServerAnswer(waits, "/a", 503, 60, 0.0);
  NoteServerAnswer(waits, "/b", 429, 10, 0.0);
  NoteServerAnswer(waits, "/a", 429, 5, 1.0);  // a later answer's wait stands, also when shorter
  EXPECT_TRUE(ServerWaitOver(waits, "/a", 6.0));
  NoteServerAnswer(waits, "/c", 200, 0, 20.0);
  EXPECT_TRUE(waits.until.empty());
}
