/*
 * Finds the handler for a request and gives handlers the helpers to read it and to answer in JSON.
 * Add appends to a list that Dispatch walks in order without a lock, so all routes belong in
 * before requests arrive on several threads.
 */
#include "localservice/api.h"

#include "localservice/http_text.h"

std::string ApiRequest::Header(const std::string& lowerName) const {
  auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

std::string ApiRequest::Param(const std::string& name) const {
  auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

std::string ApiRequest::BearerToken() const {
  const std::string value = Header("authorization");
  static const std::string kPrefix = "Bearer ";
  // The prefix is 7 characters: "Bearer abc" gives "abc", while "Bearer " with nothing after it
  // counts as no token.
  if (value.size() <= kPrefix.size() || value.compare(0, kPrefix.size(), kPrefix) != 0) return {};
  return value.substr(kPrefix.size());
}

void ReplyJson(ApiReply& reply, int status, const nlohmann::json& document) {
  reply.status = status;
  reply.contentType = "application/json";
  reply.body = DumpJson(document);
}

void ReplyError(ApiReply& reply, int status, const std::string& message) {
  ReplyJson(reply, status, nlohmann::json{{"error", message}});
}

bool ParseJsonObjectBody(const ApiRequest& request, ApiReply& reply, nlohmann::json& body) {
  // The false turns parse exceptions off; malformed text comes back as a discarded value and gets
  // the 400 below.
  body = nlohmann::json::parse(request.body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    ReplyError(reply, 400, request.path + ": expected a JSON object as the request body");
    return false;
  }
  return true;
}

void Router::Add(const std::string& method, const std::string& pathPattern, RouteHandler handler) {
  routes_.push_back(Route{method, std::regex(pathPattern), std::move(handler)});
}

void Router::Dispatch(ServiceContext& context, const ApiRequest& request, ApiReply& reply) const {
  bool pathKnown = false;
  for (const auto& route : routes_) {
    std::smatch match;
    // The pattern must cover the whole path: "/a" does not match "/a/b".
    if (!std::regex_match(request.path, match, route.pattern)) continue;
    pathKnown = true;
    // Keep looking, since a later route may have the same path with this method; pathKnown then
    // decides between 405 and 404.
    if (route.method != request.method) continue;
    // captures[0] is the whole path, so a pattern's groups start at 1.
    std::vector<std::string> captures(match.begin(), match.end());
    route.handler(context, request, captures, reply);
    return;
  }
  if (pathKnown) {
    ReplyError(reply, 405, request.method + " is not allowed on " + request.path);
  } else {
    ReplyError(reply, 404, "no such path: " + request.path);
  }
}
