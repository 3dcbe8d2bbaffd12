// An HTTP proxy on 127.0.0.1 that answers every CONNECT by tunnelling the
// connection to one fixed port on 127.0.0.1 (the local service), whatever
// host the request names, and remembers each request line it got.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TunnelProxy {
 public:
  // Throws when it cannot listen.
  explicit TunnelProxy(int targetPort);
  ~TunnelProxy();
  TunnelProxy(const TunnelProxy&) = delete;
  TunnelProxy& operator=(const TunnelProxy&) = delete;

  int port() const { return port_; }
  std::vector<std::string> requestLines() const;

 private:
  void AcceptLoop();
  void Tunnel(int client);

  const int targetPort_;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  std::vector<std::string> requestLines_;  // guarded by mutex_
  std::vector<std::thread> tunnels_;       // guarded by mutex_
};
