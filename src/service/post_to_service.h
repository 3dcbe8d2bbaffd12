// A JSON post to the service with the bearer token, for the worker's phases
// that only need to know whether the service took it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "service/reply_readers.h"  // ParseReply, ReplyErrorText for the callers

// Posts `body` as compact JSON to `path` on apiHost:443 with `token`; the
// answer's body goes into `response` and, when `status` is not null, its
// status (0 without an answer), when `retryAfter` is not null its
// Retry-After in seconds (0 none), when `wentOut` is not null whether the
// request left (the service may then have applied it, answer or not). True
// for a 2xx answer read completely; false (nothing sent, status 0, a log
// line) for a body holding invalid UTF-8. Holds no lock; any thread.
bool PostToService(const std::string& path, const nlohmann::json& body, std::string& response,
                   const std::string& token, int* status = nullptr, int* retryAfter = nullptr,
                   bool* wentOut = nullptr);
