// Closing a connection so that the peer sees it: on a loaded machine
// loopback delivers this side's FIN later than the close returns, and a
// test that looks at the peer's socket next would look too early. Used by
// the service and by the tests' own scripted servers.
#pragma once

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <thread>

// Waits until the peer acknowledged this side's FIN on `fd`, so the end of
// the stream is in the peer's socket by then. Gives up after two seconds, or
// at once when the connection is gone, was reset, or `stop` (when given) is
// set.
inline void AwaitFinAcknowledged(int fd, const std::atomic<bool>* stop = nullptr) {
  for (int i = 0; i < 2000 && !(stop && stop->load()); ++i) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return;
    if (info.tcpi_state != TCP_FIN_WAIT1 && info.tcpi_state != TCP_CLOSING && info.tcpi_state != TCP_LAST_ACK) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}
