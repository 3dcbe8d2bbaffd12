// An address on 127.0.0.1 where the service should be but that never
// answers a client, in one of three ways:
//   - kBacklogFull: it listens, its backlog is full and it never accepts, so
//     the client's connect is never answered at all;
//   - kSilent: it accepts and never sends a byte, so a TLS handshake never
//     begins;
//   - kTrickle: it accepts and sends one byte every `trickleMs`, so the
//     handshake moves but never completes.
// It counts the connections made to it and holds every one until it ends.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UnansweringPeer {
 public:
  enum class Kind { kBacklogFull, kSilent, kTrickle };

  // Throws when it cannot listen.
  explicit UnansweringPeer(Kind kind, int trickleMs = 2000);
  ~UnansweringPeer();
  UnansweringPeer(const UnansweringPeer&) = delete;
  UnansweringPeer& operator=(const UnansweringPeer&) = delete;

  int port() const { return port_; }
  std::string connectTo() const { return "127.0.0.1:" + std::to_string(port_); }
  // The connections made to it so far, those the kernel holds for it not yet
  // accepted included (none ever for kBacklogFull).
  int connections();
  // Waits until `count` connections were made (30 s at most); false when
  // they were not.
  bool WaitForConnections(int count);

 private:
  void AcceptLoop();
  // Accepts every connection waiting. Caller holds mutex_.
  void AcceptWaitingLocked();

  const Kind kind_;
  const int trickleMs_;
  int listenFd_ = -1;
  int fillerFd_ = -1;  // kBacklogFull: the connection that fills the backlog
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  std::mutex mutex_;
  std::vector<int> fds_;  // guarded by mutex_
};
