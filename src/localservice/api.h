// What a handler of the service sees and answers, independent of the HTTP
// library underneath, and the table that routes requests to handlers.
#pragma once

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

struct ServiceState;
class RequestLog;
class FaultTable;

struct ApiRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // the raw text after '?', "" when none
  std::map<std::string, std::string> headers;         // lower-case names
  std::multimap<std::string, std::string> params;     // decoded query parameters
  std::string body;

  // The header's value ("" when absent); `lowerName` in lower case.
  std::string Header(const std::string& lowerName) const;
  // The first value of query parameter `name` ("" when absent).
  std::string Param(const std::string& name) const;
  bool HasParam(const std::string& name) const { return params.count(name) > 0; }
  // The token of an "Authorization: Bearer ..." header, "" when there is none.
  std::string BearerToken() const;
};

struct ApiReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string contentType = "application/json";
};

// Sets a JSON reply.
void ReplyJson(ApiReply& reply, int status, const nlohmann::json& document);
// Sets {"error": message} with the status.
void ReplyError(ApiReply& reply, int status, const std::string& message);

// Parses the request body as a JSON object; on failure answers 400 saying
// what was expected and returns false.
bool ParseJsonObjectBody(const ApiRequest& request, ApiReply& reply, nlohmann::json& body);

// Everything a handler may touch. The members outlive the server.
struct ServiceContext {
  ServiceState& state;
  RequestLog& log;
  FaultTable& faults;
};

// `captures` holds the path pattern's groups, the whole match first.
using RouteHandler = std::function<void(ServiceContext& context, const ApiRequest& request,
                                        const std::vector<std::string>& captures,
                                        ApiReply& reply)>;

// Method and path-pattern routing. Filled before the server starts and only
// read afterwards, so it needs no lock.
class Router {
 public:
  // `pathPattern` must match the whole path (std::regex ECMAScript).
  void Add(const std::string& method, const std::string& pathPattern, RouteHandler handler);

  // Runs the first route matching method and path. Unknown paths answer 404,
  // known paths with another method 405.
  void Dispatch(ServiceContext& context, const ApiRequest& request, ApiReply& reply) const;

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    RouteHandler handler;
  };
  std::vector<Route> routes_;
};

// Each area of the protocol adds its routes (one source file per area).
void AddVersionRoutes(Router& router);
void AddMapRoutes(Router& router);
void AddStatusRoutes(Router& router);
void AddLeadRoutes(Router& router);
void AddClaimRoutes(Router& router);
void AddEventRoutes(Router& router);
void AddPanelRoutes(Router& router);
void AddPlugInConfigRoutes(Router& router);
void AddDeviceLinkRoutes(Router& router);
void AddThlRoutes(Router& router);
void AddScopeStateRoutes(Router& router);
void AddFtgRoutes(Router& router);
void AddTestControlRoutes(Router& router);

// Applies one test-control action (the body "/_test/act" takes) to the
// state, taking its mutex; false with the reason in `reply` when it is
// refused.
bool ApplyTestAction(ServiceState& state, const nlohmann::json& body, ApiReply& reply);

// Applies the actions of an --act file in order; false with a message
// naming the file, the action and the reason.
bool ApplyStartActions(ServiceState& state, const std::string& file, std::string& error);

// Adds the rules of a --faults file in order; false with a message naming
// the file, the rule and what was expected.
bool AddStartFaults(FaultTable& faults, const std::string& file, std::string& error);
