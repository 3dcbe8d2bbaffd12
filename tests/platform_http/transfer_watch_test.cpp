// The moment the time-out watch of a transfer would end it: the engine of the
// asynchronous lanes sleeps until then, so a deadline later than the watch's
// own verdict would leave a silent request running past its time-out.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/http/transfer.h"

namespace {

constexpr std::int64_t kMs = 1'000'000;

TEST(TransferWatchDeadline, IsWhereTheWatchTurnsForEachStageOfTheTransfer) {
  // Each case sets the transfer's stage relative to `now` so that its limit
  // falls 200 ms ahead; the watch must let it go on now and end it when the
  // same transfer is 400 ms older.
  struct Case {
    const char* name;
    void (*stage)(Transfer& t, std::int64_t now);
  } cases[] = {
      // The watch's own: a request that expects a kept connection runs
      // without libcurl's connect time-out.
      {"connecting: the connect limit", [](Transfer& t, std::int64_t now) { t.startedAt = now - (1000 - 200) * kMs; }},
      {"connected, the request not out yet: the send limit",
       [](Transfer& t, std::int64_t now) {
         t.startedAt = now - 5000 * kMs;
         t.connected = true;
         t.connectedAt = now - (2000 - 200) * kMs;
         t.bodyToSend = 100;
       }},
      {"waiting for the reply: the receive limit",
       [](Transfer& t, std::int64_t now) {
         t.startedAt = now - 5000 * kMs;
         t.connected = true;
         t.sent = true;
         t.connectedAt = now - 2500 * kMs;
         t.lastReceiveActivity = now - (3000 - 200) * kMs;
       }},
      {"a trickling reply: the overall limit",
       [](Transfer& t, std::int64_t now) {
         t.startedAt = now - 9000 * kMs;
         t.connected = true;
         t.sent = true;
         t.connectedAt = now - (2000 + 3000 - 200) * kMs;
         t.lastReceiveActivity = now;
       }},
      // One deadline for the whole request, whatever stage it is in; a
      // connection made late within it may still send.
      {"a caller's deadline while connecting",
       [](Transfer& t, std::int64_t now) {
         t.startedAt = now - 100 * kMs;
         t.deadline = now + 200 * kMs;
       }},
      {"a caller's deadline, the connection made late within it",
       [](Transfer& t, std::int64_t now) {
         t.startedAt = now - 800 * kMs;
         t.connected = true;
         t.connectedAt = now;
         t.bodyToSend = 100;
         t.deadline = now + 200 * kMs;
       }},
      {"a caller's deadline while waiting for the answer",
       [](Transfer& t, std::int64_t now) {
         t.startedAt = now - 2500 * kMs;
         t.connected = true;
         t.connectedAt = now - 1000 * kMs;
         t.sent = true;
         t.lastReceiveActivity = now;
         t.deadline = now + 200 * kMs;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t now = RealSteadyNanoseconds();
    Transfer t;
    t.timeouts = HttpTimeouts{1000, 2000, 3000};
    c.stage(t, now);
    const std::int64_t deadline = TransferWatchDeadline(t);
    EXPECT_GE(deadline, now + 150 * kMs);
    EXPECT_LE(deadline, now + 200 * kMs);
    EXPECT_TRUE(TransferMayGoOn(t, 0));

    Transfer older = t;
    const std::int64_t shift = 400 * kMs;
    older.startedAt -= shift;
    if (older.connected) older.connectedAt -= shift;
    if (older.sent) older.lastReceiveActivity -= shift;
    if (older.deadline > 0) older.deadline -= shift;
    EXPECT_EQ(TransferWatchDeadline(older), deadline - shift);
    EXPECT_FALSE(TransferMayGoOn(older, 0));
    EXPECT_TRUE(older.timedOut);
  }
}

}  // namespace
