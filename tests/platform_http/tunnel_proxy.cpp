/*
 * A loopback proxy built on threads: one accepts clients, and each client gets its own thread that
 * reads the request head, connects to the fixed target and relays bytes. They share a stop flag,
 * checked between polls, and a mutex over the request lines and the list of tunnel threads.
 */
#include "tunnel_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

constexpr int kProxyPollMs = 50;

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int ConnectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a write to a closed peer fail here instead of raising SIGPIPE, which
    // would end the process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

TunnelProxy::TunnelProxy(int targetPort) : targetPort_(targetPort) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks a free one; getsockname reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listenFd_ >= 0) ::close(listenFd_);
    throw std::runtime_error("the proxy cannot listen");
  }
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TunnelProxy::~TunnelProxy() {
  stop_.store(true);
  // Once the accept thread has ended no tunnel can be added, so the swap below takes them all.
  acceptThread_.join();
  std::vector<std::thread> tunnels;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tunnels.swap(tunnels_);
  }
  // Joined without the lock: a tunnel takes mutex_ to record its request line and would otherwise
  // wait for ever.
  for (std::thread& t : tunnels) t.join();
  ::close(listenFd_);
}

std::vector<std::string> TunnelProxy::requestLines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requestLines_;
}

void TunnelProxy::AcceptLoop() {
  while (!stop_.load()) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, kProxyPollMs) <= 0) continue;
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard<std::mutex> lock(mutex_);
    tunnels_.emplace_back([this, client] { Tunnel(client); });
  }
}

// Reads the CONNECT head, opens the tunnel, then copies both ways until a
// side closes or the proxy stops.
void TunnelProxy::Tunnel(int client) {
  std::string head;
  char buffer[16384];
  while (head.find("\r\n\r\n") == std::string::npos && !stop_.load()) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, kProxyPollMs) <= 0) continue;
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  const auto end = head.find("\r\n\r\n");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // With no line end, find gives npos and substr keeps the whole text, so a cut-off head is
    // recorded as it came.
    requestLines_.push_back(head.substr(0, head.find("\r\n")));
  }
  const int target = end == std::string::npos ? -1 : ConnectTo(targetPort_);
  static const char kEstablished[] = "HTTP/1.1 200 Connection established\r\n\r\n";
  // Bytes read past the blank line already belong to the tunnel, so the target gets them first.
  // Without a complete head, target is -1 and the arithmetic on end is not reached.
  if (target < 0 || !SendAll(client, kEstablished, sizeof kEstablished - 1) ||
      !SendAll(target, head.data() + end + 4, head.size() - end - 4)) {
    if (target >= 0) ::close(target);
    ::close(client);
    return;
  }
  bool open = true;
  while (open && !stop_.load()) {
    pollfd p[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
    if (::poll(p, 2, kProxyPollMs) <= 0) continue;
    for (int i = 0; i < 2 && open; ++i) {
      // Hang-ups and errors also go to recv, whose 0 or -1 then ends the loop.
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
      open = n > 0 && SendAll(p[1 - i].fd, buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(target);
  ::close(client);
}
