// A JSON post to the service with the bearer token, for the worker's phases
// that only need to know whether the service took it.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// Posts `body` as compact JSON to `path` on apiHost:443 with `token`; the
// answer's body goes into `response`. True for a 2xx answer read completely;
// false (nothing sent, a log line) for a body holding invalid UTF-8. Holds no
// lock; any thread.
bool PostToService(const std::string& path, const nlohmann::json& body, std::string& response,
                   const std::string& token);
