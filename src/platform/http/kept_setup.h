// What a pooled handle was set up with, kept with it between its requests so
// that a request sets only what changed (http_request.cpp): the destination's
// options once, the header list again only when the token, the entity tag or
// whether there is a body differs from the last request's.
#pragma once

#include <string>

#include "platform/http/http_route.h"
#include "platform/http/session_rules.h"
#include "platform/http/transfer.h"

// Owned by the pool entry of its handle (connection_pool.h) and used only by
// the thread that holds the connection; freed with the handle.
struct KeptHandleSetup {
  // The destination's options are set, for this route and proxy choice; the
  // handle's options point into `route` and `connectTo`.
  bool destinationSet = false;
  HttpRoute route;
  ProxyChoice proxy;
  CurlList connectTo;

  // The header list, closing lines included, and what it was built from.
  bool headersBuilt = false;
  CurlList headers;
  bool withBody = false;
  std::string token;
  std::string ifNoneMatch;

  std::string url;  // the URL last set on the handle
};
