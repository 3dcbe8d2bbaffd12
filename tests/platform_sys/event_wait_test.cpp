// The light lane's wait: ended by a signal (also one given before it began),
// by input on a socket another thread hands it while it waits, and by a time
// another thread sets. Every
// wait below is an hour long, so only what it waits for can end it before the
// test's time-out.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/sys/event_wait.h"

namespace {

constexpr std::int64_t kHourNs = 3'600'000'000'000;

class SocketPair {
 public:
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0); }
  ~SocketPair() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int reader() const { return fds_[0]; }
  void Send() const { ASSERT_EQ(write(fds_[1], "x", 1), 1); }

 private:
  int fds_[2] = {-1, -1};
};

TEST(EventWait, ASignalEndsTheWaitWhetherGivenBeforeOrDuringIt) {
  EventWait wait;
  wait.Signal();
  wait.Wait(kHourNs);  // given before: not lost

  std::atomic<bool> waiting{false};
  std::thread signaller([&] {
    while (!waiting.load()) std::this_thread::yield();
    wait.Signal();
  });
  waiting.store(true);
  wait.Wait(kHourNs);
  signaller.join();

  // Taken by the wait that ended: the next one runs to its time.
  wait.Wait(0);
}

TEST(EventWait, InputOnASocketWatchedWhileTheWaitRunsEndsIt) {
  EventWait wait;
  SocketPair socket;
  std::atomic<bool> ended{false};
  std::thread waiter([&] {
    wait.Wait(kHourNs);
    ended.store(true);
  });
  ASSERT_TRUE(wait.Watch(socket.reader()));
  EXPECT_FALSE(ended.load()) << "a watched socket without input ended the wait";
  socket.Send();
  waiter.join();
  EXPECT_TRUE(ended.load());
  wait.Unwatch(socket.reader());
}

TEST(EventWait, ATimeSetByAnotherThreadEndsTheWait) {
  EventWait wait;
  std::thread([&] { wait.EndWithin(1'000'000); }).join();
  wait.Wait(kHourNs);
}

TEST(EventWait, NothingBesidesASocketCanBeWatched) {
  EventWait wait;
  EXPECT_FALSE(wait.Watch(-1));
  wait.Unwatch(-1);  // harmless
}

}  // namespace
