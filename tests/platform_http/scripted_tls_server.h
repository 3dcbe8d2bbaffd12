// A TLS listener on 127.0.0.1 whose every connection and reply a test
// scripts byte for byte, to show what the client does with connections that
// close at once, replies cut short, slow replies, and kept connections; it
// records each request exactly as it came over the wire.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

class ScriptedTlsServer {
 public:
  struct Reply {
    std::string raw;          // status line, headers and body as sent
    bool closeAfter = false;  // close the connection (no TLS close notice) after sending
    int delayMs = 0;          // wait before sending
    // With closeAfter: the TLS close notice goes first, as from a server
    // that ends a kept connection it no longer wants.
    bool closeNotice = false;
  };

  // Serves with that certificate and key. Throws when it cannot listen.
  ScriptedTlsServer(const std::string& certFile, const std::string& keyFile);
  ~ScriptedTlsServer();
  ScriptedTlsServer(const ScriptedTlsServer&) = delete;
  ScriptedTlsServer& operator=(const ScriptedTlsServer&) = delete;

  int port() const { return port_; }
  std::string connectTo() const { return "127.0.0.1:" + std::to_string(port_); }

  // Every connection is closed right after it was accepted, before TLS.
  void CloseEveryConnectionAtOnce() { closeAtOnce_ = true; }
  // Connections from number `connection` on are accepted and never answered,
  // not even in the TLS handshake.
  void StallHandshakesFrom(int connection) { stallFrom_ = connection; }

  // The next request gets `reply`; requests with none queued get a small
  // 200 reply and the connection stays open.
  void QueueReply(Reply reply);

  // Every connection accepted so far is closed, once it waits for its next
  // request, with a TLS close notice first, as a server whose keep-alive
  // time ran out closes it. Connections accepted later are left open.
  void CloseIdleConnections() { ++closeIdleCalls_; }

  int connections() const { return connections_.load(); }
  // Connections this side has closed; the peer has each one's end of stream
  // by the time it is counted.
  int closedConnections() const { return closed_.load(); }
  // Waits until this side has closed every connection it accepted and
  // served (60 s at most), each one's end of stream in the peer's socket;
  // false when it did not. Not with CloseEveryConnectionAtOnce.
  bool AwaitAllClosed() const;
  // Each request as received (head and body), in arrival order.
  std::vector<std::string> requests() const;
  // The number (from 1) of the connection each request came on.
  std::vector<int> requestConnections() const;

 private:
  void AcceptLoop();
  // The connection is idle: waits for its next request. False when it is
  // to close instead (the server stops, the peer closed it, or
  // CloseIdleConnections was called after it was accepted: `asked` then).
  bool AwaitRequest(int fd, int closeCallsAtAccept, bool& asked) const;
  void Serve(int fd, int connection, int closeCallsAtAccept);
  Reply NextReply();

  SSL_CTX* context_ = nullptr;
  int listenFd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closeAtOnce_{false};
  std::atomic<int> stallFrom_{0};
  std::atomic<int> connections_{0};
  std::atomic<int> closed_{0};
  std::atomic<int> closeIdleCalls_{0};
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable closedChanged_;  // with mutex_
  std::deque<Reply> replies_;             // guarded by mutex_
  std::vector<std::string> requests_;     // guarded by mutex_
  std::vector<int> requestConnections_;   // guarded by mutex_
  std::vector<std::thread> servers_;      // guarded by mutex_
  std::vector<int> openFds_;              // guarded by mutex_
};
