/*
 * Accepts connections on one thread and serves each on a thread of its own, which does the TLS
 * handshake and then reads a request, records it, takes the next scripted reply and sends it until
 * the connection is to end. The test and these threads share the reply queue, the records and the
 * list of open sockets under mutex_, while atomics carry the stop flag, the switches and the
 * counts. Waits for input poll in short steps, so that they notice a stop or a call to close idle
 * connections.
 */
#include "scripted_tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "localservice/fin_acknowledged.h"

namespace {

// The longest a polling thread takes to look at the flags again; setting an atomic does not wake
// poll.
constexpr int kPollMs = 50;

// Waits until `fd` is readable or the server stops; false when it stopped.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
  while (!stop.load()) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, kPollMs);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

// Reads one request (head and Content-Length body); false at the end.
bool ReadRequest(SSL* ssl, int fd, const std::atomic<bool>& stop, std::string& request) {
  request.clear();
  std::size_t headEnd = std::string::npos;
  std::size_t wanted = 0;
  char buffer[16384];
  while (true) {
    // The 4 is the blank line's "\r\n\r\n". With a head of 100 bytes and a Content-Length of 12,
    // the request is whole at 116 bytes; without that header it ends at the blank line.
    if (headEnd != std::string::npos && request.size() >= headEnd + 4 + wanted) return true;
    // Bytes that OpenSSL has already decrypted no longer make the socket readable, so polling for
    // them could wait for nothing.
    if (SSL_pending(ssl) == 0 && !WaitReadable(fd, stop)) return false;
    const int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) return false;
    request.append(buffer, static_cast<std::size_t>(n));
    if (headEnd == std::string::npos) {
      headEnd = request.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        std::string head = request.substr(0, headEnd);
        std::transform(head.begin(), head.end(), head.begin(), ::tolower);
        // The leading line break keeps the match to the start of a header line; the whole pattern
        // is 17 characters long, so the number is read from just after the colon.
        const auto length = head.find("\r\ncontent-length:");
        if (length != std::string::npos) wanted = std::strtoul(head.c_str() + length + 17, nullptr, 10);
      }
    }
  }
}

bool WriteAll(SSL* ssl, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const int n = SSL_write(ssl, data.data() + done, static_cast<int>(data.size() - done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// A constructor that throws gets no destructor call, so each failure frees here what the earlier
// steps took. The accept thread starts last because it uses the listening socket at once.
ScriptedTlsServer::ScriptedTlsServer(const std::string& certFile, const std::string& keyFile) {
  // Replies written after the client gave up must fail, not end the test.
  ::signal(SIGPIPE, SIG_IGN);
  context_ = SSL_CTX_new(TLS_server_method());
  if (!context_ || SSL_CTX_use_certificate_chain_file(context_, certFile.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(context_, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    if (context_) SSL_CTX_free(context_);
    throw std::runtime_error("scripted server: cannot load " + certFile);
  }
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the system picks a free one, and getsockname then tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listenFd_, 64) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listenFd_ >= 0) ::close(listenFd_);
    SSL_CTX_free(context_);
    throw std::runtime_error("scripted server: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

ScriptedTlsServer::~ScriptedTlsServer() {
  stop_ = true;
  // Joined first, so that no connection can be added once the lists below are taken.
  acceptThread_.join();
  std::vector<std::thread> servers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    servers.swap(servers_);
  }
  // Joined without the lock: each Serve takes mutex_ on its way out and would otherwise wait for
  // ever.
  for (auto& t : servers) t.join();
  ::close(listenFd_);
  SSL_CTX_free(context_);
}

void ScriptedTlsServer::QueueReply(Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_.push_back(std::move(reply));
}

std::vector<std::string> ScriptedTlsServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<int> ScriptedTlsServer::requestConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requestConnections_;
}

ScriptedTlsServer::Reply ScriptedTlsServer::NextReply() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (replies_.empty()) {
    return Reply{"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"};
  }
  Reply reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

void ScriptedTlsServer::AcceptLoop() {
  while (WaitReadable(listenFd_, stop_)) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int connection = ++connections_;
    // Such a connection counts in connections_ but never in closed_, so AwaitAllClosed could not
    // come true after one.
    if (closeAtOnce_) {
      ::close(fd);
      continue;
    }
    // Read here rather than in the new thread, so that a CloseIdleConnections call made before
    // that thread runs still reaches this connection.
    const int closeCalls = closeIdleCalls_.load();
    std::lock_guard<std::mutex> lock(mutex_);
    openFds_.push_back(fd);
    servers_.emplace_back([this, fd, connection, closeCalls] { Serve(fd, connection, closeCalls); });
  }
}

bool ScriptedTlsServer::AwaitRequest(int fd, int closeCallsAtAccept, bool& asked) const {
  asked = false;
  while (!stop_.load()) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, kPollMs);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
    // A connection accepted at count 0 closes once the count is 1, while one accepted after that
    // call starts from 1 and stays open. Input is looked at first, so a request already there is
    // still served.
    if (closeIdleCalls_.load() != closeCallsAtAccept) {
      asked = true;
      return false;
    }
  }
  return false;
}

bool ScriptedTlsServer::AwaitAllClosed() const {
  std::unique_lock<std::mutex> lock(mutex_);
  return closedChanged_.wait_for(lock, std::chrono::minutes(1),
                                 [this] { return closed_.load() == connections_.load(); });
}

void ScriptedTlsServer::Serve(int fd, int connection, int closeCallsAtAccept) {
  SSL* ssl = SSL_new(context_);
  SSL_set_fd(ssl, fd);
  const int stallFrom = stallFrom_.load();
  if (stallFrom > 0 && connection >= stallFrom) {
    while (!stop_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  } else if (WaitReadable(fd, stop_) && SSL_accept(ssl) == 1) {
    std::string request;
    bool closeAsked = false;
    while ((SSL_pending(ssl) > 0 || AwaitRequest(fd, closeCallsAtAccept, closeAsked)) &&
           ReadRequest(ssl, fd, stop_, request)) {
      {
        // Recorded before the reply goes out, so a client that has its answer finds its request in
        // the list.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        requestConnections_.push_back(connection);
      }
      const Reply reply = NextReply();
      if (reply.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
      if (!WriteAll(ssl, reply.raw)) break;
      if (reply.closeAfter) {
        if (reply.closeNotice) SSL_shutdown(ssl);
        break;
      }
    }
    if (closeAsked) SSL_shutdown(ssl);
  }
  // No close notice unless scripted: a cut-short reply must look like a
  // dropped connection.
  ::shutdown(fd, SHUT_RDWR);
  AwaitFinAcknowledged(fd, &stop_);
  SSL_free(ssl);
  std::lock_guard<std::mutex> lock(mutex_);
  // Taken off the list before the close and under the same lock, so the destructor cannot shut
  // down a descriptor number that was since given to another socket.
  openFds_.erase(std::remove(openFds_.begin(), openFds_.end(), fd), openFds_.end());
  ::close(fd);
  ++closed_;
  closedChanged_.notify_all();
}
