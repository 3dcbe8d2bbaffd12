// Follow-the-greens beyond the state document (api_maps.cpp serves that):
//   GET  /api/ftg/<ICAO>/net   the taxi network (no token; "platform" is
//                              accepted), {"available": false} without one
//   GET  /api/ftg/<ICAO>/std   the standard routes (token); 404 without
//   POST /api/ftg/<ICAO>/request, /route, /window, /handoff,
//        /handoff/respond, /adopt, /greens (token): the operations of a
//        scope, applied to the airport's FTG state by the model of
//        ftg_model.h; {"ok": true} or the refusal's status with {"error"}.
//        Every operation is kept for "/_test/state" ("ftgOperations").
#include <mutex>

#include "localservice/airport_path.h"
#include "localservice/api.h"
#include "localservice/auth.h"
#include "localservice/ftg_model.h"
#include "localservice/state.h"

namespace {

using Captures = std::vector<std::string>;
using nlohmann::json;

void GetNetwork(ServiceContext& context, const ApiRequest&, const Captures& captures, ApiReply& reply) {
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AirportState* airport = AirportOfPath(context.state, captures[1], reply);
  if (!airport) return;
  if (airport->taxiNetwork.text.empty()) {
    ReplyJson(reply, 200, json{{"available", false}, {"pubRev", ""}});
    return;
  }
  reply.status = 200;
  reply.body = airport->taxiNetwork.text;
}

void GetStandardRoutes(ServiceContext& context, const ApiRequest& request, const Captures& captures,
                       ApiReply& reply) {
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  AirportState* airport = AirportOfPath(context.state, captures[1], reply);
  if (!airport) return;
  if (airport->data->standardRoutesText.empty()) {
    ReplyError(reply, 404, "no standard routes at " + airport->data->icao);
    return;
  }
  reply.status = 200;
  reply.body = airport->data->standardRoutesText;
}

void PostOperation(ServiceContext& context, const ApiRequest& request, const Captures& captures, ApiReply& reply) {
  json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  AirportState* airport = AirportOfPath(context.state, captures[1], reply);
  if (!airport) return;
  const std::string& operation = captures[2];
  const FtgOperationResult result = ApplyFtgOperation(*airport, operation, body);
  std::vector<json>& kept = context.state.ftgOperations;
  kept.push_back({{"icao", airport->data->icao},
                  {"operation", operation},
                  {"account", auth.account},
                  {"body", body},
                  {"status", result.status},
                  {"error", result.error}});
  if (kept.size() > kKeptFtgOperations) kept.erase(kept.begin());
  if (result.status != 200) {
    ReplyError(reply, result.status, result.error);
    return;
  }
  NoteLightingChanged(context.state, *airport);
  ReplyJson(reply, 200, json{{"ok", true}});
}

}  // namespace

void AddFtgRoutes(Router& router) {
  router.Add("GET", R"(/api/ftg/([^/]+)/net)", GetNetwork);
  router.Add("GET", R"(/api/ftg/([^/]+)/std)", GetStandardRoutes);
  router.Add("POST", R"(/api/ftg/([^/]+)/(request|route|window|handoff|handoff/respond|adopt|greens))", PostOperation);
}
