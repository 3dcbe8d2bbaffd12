// The HTTPS front of the service: accepts on 127.0.0.1 only, hands every
// request to the Router, and stands in the way of requests that a fault rule
// matches (delay, status, drop, truncate) and of the request log. Built on
// cpp-httplib, which stays inside server.cpp.
#pragma once

#include <memory>
#include <string>

#include "localservice/api.h"

class LocalServer {
 public:
  // `context` and `router` must outlive the server.
  LocalServer(ServiceContext& context, const Router& router);
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Loads the certificate and key, binds 127.0.0.1:`port` (0: a free port)
  // and accepts on a thread of its own. False with a reason on failure.
  bool Start(const std::string& certFile, const std::string& keyFile, int port,
             std::string& error);

  // The bound port (0 before Start).
  int port() const;

  // Stops accepting, closes every open connection and waits for the
  // server's threads. Safe to call twice.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
