#include "support/unanswering_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace {

constexpr int kPollMs = 20;

// A non-blocking socket connecting to 127.0.0.1:`port`; -1 when it failed.
int ConnectWithoutWaiting(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

UnansweringPeer::UnansweringPeer(Kind kind, int trickleMs) : kind_(kind), trickleMs_(trickleMs) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // A backlog of 0 holds one connection that was never accepted; the filler
  // takes it, and the kernel drops every later connection's first packet.
  const int backlog = kind == Kind::kBacklogFull ? 0 : 64;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, backlog) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listenFd_ >= 0) ::close(listenFd_);
    throw std::runtime_error("unanswering peer: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  if (kind == Kind::kBacklogFull) {
    fillerFd_ = ConnectWithoutWaiting(port_);
    return;
  }
  thread_ = std::thread([this] { AcceptLoop(); });
}

UnansweringPeer::~UnansweringPeer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (int fd : fds_) ::close(fd);
  if (fillerFd_ >= 0) ::close(fillerFd_);
  ::close(listenFd_);
}

int UnansweringPeer::connections() {
  std::lock_guard<std::mutex> lock(mutex_);
  AcceptWaitingLocked();
  return static_cast<int>(fds_.size());
}

bool UnansweringPeer::WaitForConnections(int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (connections() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
  return true;
}

void UnansweringPeer::AcceptWaitingLocked() {
  if (kind_ == Kind::kBacklogFull) return;
  while (true) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    fds_.push_back(fd);
  }
}

// Accepts, and trickles a byte to every connection at its pace, on one
// thread; a connection that went is left alone.
void UnansweringPeer::AcceptLoop() {
  auto nextByte = std::chrono::steady_clock::now();
  while (!stop_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    ::poll(&p, 1, kPollMs);
    std::lock_guard<std::mutex> lock(mutex_);
    AcceptWaitingLocked();
    if (kind_ != Kind::kTrickle || std::chrono::steady_clock::now() < nextByte) continue;
    nextByte = std::chrono::steady_clock::now() + std::chrono::milliseconds(trickleMs_);
    // A TLS record of the handshake type: the client reads on and waits.
    for (int fd : fds_) (void)::send(fd, "\x16", 1, MSG_NOSIGNAL);
  }
}
