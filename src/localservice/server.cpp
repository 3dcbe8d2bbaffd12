#include "localservice/server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "localservice/faults.h"
#include "localservice/fin_acknowledged.h"
#include "localservice/held_requests.h"
#include "localservice/request_log.h"
#include "localservice/task_queue.h"

namespace {

constexpr std::size_t kMaxThreads = 512;  // every open connection holds one
// cpp-httplib listens with a backlog of 5, so a burst of clients (a hundred
// long polls opening at once) would see connections dropped and retried
// seconds later.
constexpr int kListenBacklog = 512;
constexpr time_t kKeepAliveSeconds = 10;
// How long a connection may stay silent while its TLS handshake or request
// is under way. A client on a busy machine may take seconds between its TCP
// connect and its first TLS bytes; the library's 5 s would drop it
// mid-handshake.
constexpr time_t kReadTimeoutSeconds = 30;
constexpr std::size_t kKeepAliveRequests = 1000000;
constexpr std::size_t kMaxRequestBody = 64u * 1024u * 1024u;

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// httplib adds the peer's and its own address as pseudo-headers.
bool IsPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

ApiRequest ToApiRequest(const httplib::Request& req) {
  ApiRequest request;
  request.method = req.method;
  request.path = req.path;
  const auto question = req.target.find('?');
  if (question != std::string::npos) request.query = req.target.substr(question + 1);
  for (const auto& [name, value] : req.headers) {
    if (IsPseudoHeader(name)) continue;
    std::string& slot = request.headers[LowerCase(name)];
    slot = slot.empty() ? value : slot + ", " + value;
  }
  for (const auto& [name, value] : req.params) request.params.emplace(name, value);
  request.body = req.body;
  return request;
}

bool IsTestControl(const std::string& path) { return path.rfind("/_test/", 0) == 0; }

ApiReply FaultReply(const FaultRule& rule) {
  ApiReply reply;
  reply.status = rule.status;
  reply.headers = rule.headers;
  reply.body = rule.body;
  return reply;
}

// Header lines of the reply, and its content type (a Content-Type header
// given by a fault rule wins).
std::string ApplyHeaders(const ApiReply& reply, httplib::Response& res) {
  std::string contentType = reply.contentType;
  for (const auto& [name, value] : reply.headers) {
    if (SameNameIgnoringCase(name, "Content-Type")) {
      contentType = value;
    } else {
      res.set_header(name, value);
    }
  }
  return contentType;
}

// The library writes a reply's head and its body as two TLS records. Held
// back until the body is written (the logger runs then), they leave in one
// segment and the client wakes once per reply instead of twice. Only for a
// reply with a body: a corked head alone would wait for the kernel's 200 ms.
void HoldUntilWritten(int fd, bool hold) {
  if (fd < 0) return;
  const int value = hold ? 1 : 0;
  ::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

void WriteReply(const ApiReply& reply, httplib::Response& res) {
  res.status = reply.status;
  const std::string contentType = ApplyHeaders(reply, res);
  if (!reply.body.empty()) res.set_content(reply.body, contentType);
}

// Promises the whole body (Content-Length) but sends half of it, then closes.
void WriteTruncatedReply(const ApiReply& reply, httplib::Response& res, int fd) {
  if (reply.body.empty() || fd < 0) {
    WriteReply(reply, res);
    res.set_header("Connection", "close");
    return;
  }
  res.status = reply.status;
  const std::string contentType = ApplyHeaders(reply, res);
  auto body = std::make_shared<std::string>(reply.body);
  res.set_content_provider(body->size(), contentType,
                           [body, fd](size_t, size_t, httplib::DataSink& sink) {
                             sink.write(body->data(), body->size() / 2);
                             ::shutdown(fd, SHUT_RDWR);
                             return false;
                           });
}

// Promises the whole body (Content-Length) and sends it one byte every
// `intervalMs`; stops when the peer goes or the service stops.
void WriteTrickledReply(const ApiReply& reply, httplib::Response& res, int intervalMs,
                        ServiceState& state) {
  res.status = reply.status;
  const std::string contentType = ApplyHeaders(reply, res);
  auto body = std::make_shared<std::string>(reply.body);
  res.set_content_provider(body->size(), contentType,
                           [body, intervalMs, &state](size_t offset, size_t, httplib::DataSink& sink) {
                             if (!sink.write(body->data() + offset, 1)) return false;
                             return offset + 1 == body->size() || PauseUnlessStopping(state, intervalMs);
                           });
}

}  // namespace

struct LocalServer::Impl {
  Impl(ServiceContext& c, const Router& r) : context(c), router(r) {}

  ServiceContext& context;
  const Router& router;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread listener;
  std::atomic<bool> listenEnded{false};  // the accept loop returned
  int port = 0;
  int listenFd = -1;

  std::mutex connectionsMutex;
  std::set<int> connectionFds;  // guarded by connectionsMutex

  // Remembers the connection so Stop can close it; idle keep-alive
  // connections would otherwise hold the server's threads. Takes
  // connectionsMutex.
  void NoteConnection(int fd) {
    if (fd < 0) return;
    std::lock_guard<std::mutex> lock(connectionsMutex);
    connectionFds.insert(fd);
  }

  // Closes every connection but `keep`, as a keep-alive time that ran out
  // does, and returns how many it closed once each peer has acknowledged
  // the close (2 s at most each), so that the peer's socket shows it by
  // then. Its own copy of each socket keeps it open while it waits, also
  // after the connection's thread closed it. Takes connectionsMutex.
  int DropConnections(int keep) {
    std::vector<int> copies;
    {
      std::lock_guard<std::mutex> lock(connectionsMutex);
      for (int fd : connectionFds) {
        if (fd == keep) continue;
        // A number noted earlier may name nothing, or something else, now.
        const int copy = ::dup(fd);
        if (copy < 0) continue;
        if (::shutdown(copy, SHUT_RDWR) == 0) {
          copies.push_back(copy);
        } else {
          ::close(copy);
        }
      }
      connectionFds.clear();
      if (keep >= 0) connectionFds.insert(keep);
    }
    for (int copy : copies) {
      AwaitFinAcknowledged(copy);
      ::close(copy);
    }
    return static_cast<int>(copies.size());
  }

  // Takes connectionsMutex.
  void CloseConnections() {
    std::lock_guard<std::mutex> lock(connectionsMutex);
    for (int fd : connectionFds) ::shutdown(fd, SHUT_RDWR);
    connectionFds.clear();
  }

  // The router's answer; an escaping exception becomes a 500 with its text.
  ApiReply Answer(const ApiRequest& request) {
    ApiReply reply;
    try {
      router.Dispatch(context, request, reply);
    } catch (const std::exception& e) {
      reply = ApiReply{};
      ReplyError(reply, 500, std::string("internal error: ") + e.what());
    } catch (...) {
      reply = ApiReply{};
      ReplyError(reply, 500, "internal error");
    }
    return reply;
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    const int fd = req.ssl ? SSL_get_fd(req.ssl) : -1;
    NoteConnection(fd);
    const ApiRequest request = ToApiRequest(req);
    // The one test control on the server's own connections.
    if (request.method == "DELETE" && request.path == "/_test/connections") {
      ApiReply reply;
      ReplyJson(reply, 200, nlohmann::json{{"ok", true}, {"closed", DropConnections(fd)}});
      WriteReply(reply, res);
      return;
    }
    if (IsTestControl(request.path)) {
      WriteReply(Answer(request), res);
      return;
    }
    const std::uint64_t seq = context.log.Arrived(request);
    const std::optional<FaultRule> fault = context.faults.Take(request.method, request.path, request.body);
    if (fault && fault->delayMs > 0) PauseForFault(context.state, fault->delayMs);
    if (fault && fault->drop && fd >= 0) {
      ::shutdown(fd, SHUT_RDWR);
      context.log.Answered(seq, 0);
      res.status = 500;
      return;
    }
    const ApiReply reply = fault && fault->status > 0 ? FaultReply(*fault) : Answer(request);
    context.log.Answered(seq, reply.status);
    if (fault && fault->truncate) {
      WriteTruncatedReply(reply, res, fd);
    } else if (fault && fault->trickleMs > 0 && !reply.body.empty()) {
      WriteTrickledReply(reply, res, fault->trickleMs, context.state);
    } else {
      HoldUntilWritten(fd, !reply.body.empty() && req.method != "HEAD");
      WriteReply(reply, res);
    }
  }
};

LocalServer::LocalServer(ServiceContext& context, const Router& router)
    : impl_(std::make_unique<Impl>(context, router)) {}

LocalServer::~LocalServer() { Stop(); }

int LocalServer::port() const { return impl_->port; }

bool LocalServer::Start(const std::string& certFile, const std::string& keyFile, int port,
                        std::string& error) {
  Impl& s = *impl_;
  s.server = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
  if (!s.server->is_valid()) {
    error = "cannot load the TLS certificate " + certFile + " with its key " + keyFile;
    return false;
  }
  s.server->new_task_queue = [] { return new ElasticTaskQueue(kMaxThreads); };
  s.server->set_keep_alive_timeout(kKeepAliveSeconds);
  s.server->set_read_timeout(kReadTimeoutSeconds);
  s.server->set_keep_alive_max_count(kKeepAliveRequests);
  s.server->set_payload_max_length(kMaxRequestBody);
  // Head and body leave in separate writes; without this the body waits for
  // the client's delayed acknowledgement (some 40 ms per request).
  s.server->set_tcp_nodelay(true);
  s.server->set_socket_options([&s](socket_t sock) {
    httplib::default_socket_options(sock);
    s.listenFd = sock;
  });
  // Runs once the reply is written, or given up.
  s.server->set_logger([](const httplib::Request& req, const httplib::Response&) {
    HoldUntilWritten(req.ssl ? SSL_get_fd(req.ssl) : -1, false);
  });
  auto handler = [&s](const httplib::Request& req, httplib::Response& res) { s.Handle(req, res); };
  s.server->Get(".*", handler);
  s.server->Post(".*", handler);
  s.server->Put(".*", handler);
  s.server->Patch(".*", handler);
  s.server->Delete(".*", handler);
  s.server->Options(".*", handler);

  const int bound = port == 0 ? s.server->bind_to_any_port("127.0.0.1")
                              : (s.server->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port);
    return false;
  }
  s.port = bound;
  if (s.listenFd >= 0) ::listen(s.listenFd, kListenBacklog);
  s.listener = std::thread([&s] {
    s.server->listen_after_bind();
    s.listenEnded.store(true);
  });
  // The socket already queues connections; waiting for the accept loop
  // keeps "port N" from racing a stop request, which the library ignores
  // until the loop runs. No time bound: a loaded machine may take long to
  // schedule the thread, and a stop that came too early would hang.
  while (!s.server->is_running() && !s.listenEnded.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!s.server->is_running()) {
    s.listener.join();
    error = "cannot accept on 127.0.0.1:" + std::to_string(bound);
    return false;
  }
  return true;
}

void LocalServer::Stop() {
  Impl& s = *impl_;
  if (!s.listener.joinable()) return;
  ReleaseHeldRequests(s.context.state);
  s.server->stop();
  s.CloseConnections();
  s.listener.join();
  // Connections accepted while stopping.
  s.CloseConnections();
}
