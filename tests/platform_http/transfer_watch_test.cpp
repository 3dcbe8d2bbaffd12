// The moment the time-out watch of a transfer would end it: the engine of the
// asynchronous lanes sleeps until then, so a deadline later than the watch's
// own verdict would leave a silent request running past its time-out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// A driver kept off the CPU reads a reply long after it came in: libcurl's
// last calls of the watch then come with the whole reply read, and that is
// never failed for being late. A reply still short of what it announced, or
// one that cannot say it is whole, still ends at the limits.
TEST(TransferMayGoOn, AReplyInWholeIsNeverEndedForBeingReadLate) {
  struct Case {
    const char* name;
    std::vector<const char*> head;
    curl_off_t bodyBytesIn;
    bool goesOn;
  } cases[] = {
      {"every announced byte in", {"HTTP/1.1 200 OK", "Content-Length: 12"}, 12, true},
      {"an empty body announced", {"HTTP/1.1 200 OK", "Content-Length: 0"}, 0, true},
      {"a status without a body", {"HTTP/1.1 204 No Content"}, 0, true},
      {"an error status in whole", {"HTTP/1.1 503 Service Unavailable", "Content-Length: 5"}, 5, true},
      {"a byte short of the announced length", {"HTTP/1.1 200 OK", "Content-Length: 12"}, 11, false},
      {"a chunked body", {"HTTP/1.1 200 OK", "Transfer-Encoding: chunked"}, 40, false},
      {"a body that ends with the connection", {"HTTP/1.1 200 OK"}, 40, false},
      {"a length that is no number", {"HTTP/1.1 200 OK", "Content-Length: 1x"}, 40, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int64_t now = RealSteadyNanoseconds();
    Transfer t;
    t.timeouts = HttpTimeouts{1000, 2000, 3000};
    for (std::string line : c.head) {
      line += "\r\n";
      TransferHeaderLine(t, line.data(), line.size());
    }
    TransferHeaderLine(t, "\r\n", 2);
    // Every limit passed long ago: connected, sent and last heard 60 s back.
    t.startedAt = now - 61'000 * kMs;
    t.connected = true;
    t.connectedAt = now - 60'000 * kMs;
    t.sent = true;
    t.lastReceiveActivity = now - 60'000 * kMs;
    t.replyBytesIn = c.bodyBytesIn;
    EXPECT_EQ(TransferMayGoOn(t, 0), c.goesOn);
    EXPECT_EQ(t.timedOut, !c.goesOn);
  }
}

}  // namespace
