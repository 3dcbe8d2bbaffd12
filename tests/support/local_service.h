// The local lighting service as a child process of a test: started on a free
// port with a throw-away CA in a temporary folder, spoken to over verified
// TLS, stopped with SIGTERM when the object goes (or when the thread that
// started it ends, so a crashed test leaves no service behind: start it on a
// thread that outlives its use, such as the test's own). The test-control helpers
// throw std::runtime_error (with the service's answer) when a control fails,
// so a broken harness never looks like a passing test.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

class LocalService {
 public:
  struct Options {
    std::string dataDir;  // "" : the repository's sample airports
    std::vector<std::pair<std::string, std::string>> environment;  // set for the child only
    std::string logFile;  // "" : no request log file (--log)
    std::string actFile;  // "" : no actions at start (--act)
    std::vector<std::string> arguments;  // more arguments, as given
  };

  // Starts the service and waits until it accepts connections; throws when
  // it cannot be started (its standard error is in the message).
  LocalService();
  explicit LocalService(const Options& options);
  ~LocalService();
  LocalService(const LocalService&) = delete;
  LocalService& operator=(const LocalService&) = delete;

  int port() const { return port_; }
  // The service's process.
  pid_t pid() const { return pid_; }
  std::string caFile() const { return tls_.File("ca.pem"); }
  std::string certFile() const { return tls_.File("cert.pem"); }
  std::string keyFile() const { return tls_.File("key.pem"); }
  // "127.0.0.1:<port>", the value VARNOKE_CONNECT_TO needs.
  std::string connectTo() const { return "127.0.0.1:" + std::to_string(port_); }

  // The answer of a control or API request made directly (not through the
  // plug-in's client): status 0 when no answer came.
  struct Answer {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
    nlohmann::json Json() const;  // throws when the body is not JSON
    std::string Header(const std::string& lowerName) const;
  };
  Answer Call(const std::string& method, const std::string& path, const std::string& body = "",
              const std::vector<std::string>& headers = {}) const;

  // The test controls; each throws unless the service answered 2xx.
  // The logged requests with a sequence number above `since`, in order.
  nlohmann::json requests(std::uint64_t since = 0) const;
  // The requests received so far, one line each ("t method path?query
  // status"), for a failing test's message.
  std::string RequestTrail() const;
  // Those of them made to `path` (without the query) with `method`; an empty
  // `method` matches any.
  std::vector<nlohmann::json> RequestsTo(const std::string& method, const std::string& path,
                                         std::uint64_t since = 0) const;
  nlohmann::json addFault(const nlohmann::json& rule) const;
  void clearFaults() const;
  // Ends every fault delay running now (the held requests are answered).
  void releaseDelays() const;
  // Closes every connection the service has open (as its keep-alive time
  // does) and returns once the clients' sockets show it.
  void dropConnections() const;
  nlohmann::json act(const nlohmann::json& action) const;
  nlohmann::json tokens(const nlohmann::json& token) const;
  nlohmann::json link(const nlohmann::json& verdict) const;
  nlohmann::json state() const;

  // The highest sequence number logged so far (0 when none).
  std::uint64_t lastSeq() const;

  // Waits, at most 30 s, until `count` requests logged after `since` whose
  // path starts with `pathPrefix` have the status `status` (0: not answered
  // yet, as a held or stalled request); false when they never did.
  bool WaitForRequests(const std::string& pathPrefix, std::size_t count, std::uint64_t since,
                       int status = 0) const;

  // Sends SIGTERM and waits; returns the exit status (-1 when it had to be
  // killed or did not exit normally). Later calls return the same value.
  // Without this call the destructor stops the service and fails the
  // running test when it did not end cleanly (a sanitizer report in the
  // service ends it with a non-zero status), showing its standard error.
  int Stop();

  // What the service wrote to standard error so far.
  std::string errorOutput() const { return ReadFileOrEmpty(tls_.File("service.err")); }

 private:
  struct ControlConnection;

  nlohmann::json Control(const std::string& method, const std::string& path,
                         const nlohmann::json& body) const;
  // One request on `handle` (a CURL handle).
  Answer Perform(void* handle, const std::string& method, const std::string& path, const std::string& body,
                 const std::vector<std::string>& headers = {}) const;

  std::unique_ptr<ControlConnection> control_;
  mutable std::atomic<std::uint64_t> lastSeqSeen_{0};
  TempDir tls_;
  pid_t pid_ = -1;
  int port_ = 0;
  int exitStatus_ = -1;
};

// Points the in-process HTTPS client at a service for the object's lifetime
// (VARNOKE_CONNECT_TO and VARNOKE_CA_FILE); the previous values come back
// when it goes. Not for use while other threads read the environment.
class ScopedServiceRoute {
 public:
  explicit ScopedServiceRoute(const LocalService& service);
  ScopedServiceRoute(const std::string& connectTo, const std::string& caFile);
  ~ScopedServiceRoute();
  ScopedServiceRoute(const ScopedServiceRoute&) = delete;
  ScopedServiceRoute& operator=(const ScopedServiceRoute&) = delete;

 private:
  struct Saved {
    std::string name;
    bool had = false;
    std::string value;
  };
  std::vector<Saved> saved_;
};
