// What a radar scope tells the service and learns back (token required):
//   POST /api/es/state {"icaos", "primary", "runways", "v", "leadOffMode",
//        "leadAuto", "controlling", "cfgRev", "traffic"?, "ftg"?}: kept as
//        the account's last state; answers {"ok"}, with "hideBars" when the
//        lighting panel chose it and "vaccRev" while the account's region
//        pins settings. 400 for a body without "icaos" or "v".
//   GET  /api/es/vacc: the pinned-settings document ({"rev","forced",
//        "policies"}; {"rev": null} when nothing is pinned), its string
//        "rev" in double quotes as entity tag; 304 for a matching
//        If-None-Match.
// "/_test/act" sets both answers ("hideBars" and "vacc").
#include <mutex>

#include "localservice/api.h"
#include "localservice/auth.h"
#include "localservice/state.h"

namespace {

using Captures = std::vector<std::string>;
using nlohmann::json;

void PostState(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  const auto icaos = body.find("icaos");
  const auto version = body.find("v");
  if (icaos == body.end() || !icaos->is_array() || version == body.end() || !version->is_string()) {
    return ReplyError(reply, 400, "state: \"icaos\" must be an array and \"v\" a string");
  }
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  ServiceState& state = context.state;
  state.esStates[auth.account] = std::move(body);
  ++state.esStatePosts;
  json answer = {{"ok", true}};
  if (!state.hideBars.is_null()) answer["hideBars"] = state.hideBars;
  if (state.vaccAnnounced) answer["vaccRev"] = state.vaccRevision;
  ReplyJson(reply, 200, answer);
}

void GetVacc(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  const json& document = context.state.vaccDocument;
  const auto rev = document.is_object() ? document.find("rev") : document.end();
  if (document.is_object() && rev != document.end() && rev->is_string()) {
    // Appended piece by piece: GCC 12 at -O2 takes "\"" + std::string for an
    // overlapping copy (-Wrestrict).
    std::string tag = "\"";
    tag += rev->get_ref<const std::string&>();
    tag += '"';
    reply.headers.emplace_back("ETag", tag);
    if (request.Header("if-none-match") == tag) {
      reply.status = 304;
      reply.body.clear();
      return;
    }
  }
  ReplyJson(reply, 200, document);
}

}  // namespace

void AddScopeStateRoutes(Router& router) {
  router.Add("POST", "/api/es/state", PostState);
  router.Add("GET", "/api/es/vacc", GetVacc);
}
