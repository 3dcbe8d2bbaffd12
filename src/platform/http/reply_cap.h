// The cap on the reply bodies of one thread's blocking requests. Its own
// file so one attempt (http_request.h) reads the cap without including the
// client that makes the attempts.
#pragma once

#include <cstddef>

// Bounds the reply body of every blocking request that the constructing
// thread makes while the object lives: a longer body is a failed read (false,
// an empty body), read no further than the cap. At most the client's own cap
// (kMaxReplyBodyBytes, 4 MiB), which holds outside any scope. Scopes nest;
// the inner one holds until it ends.
class HttpReplyCapScope {
 public:
  explicit HttpReplyCapScope(std::size_t maxBytes);
  ~HttpReplyCapScope();
  HttpReplyCapScope(const HttpReplyCapScope&) = delete;
  HttpReplyCapScope& operator=(const HttpReplyCapScope&) = delete;

 private:
  std::size_t previous_;
};

// The cap of the calling thread's HttpReplyCapScope, else the client's own.
std::size_t ScopedReplyCap();
