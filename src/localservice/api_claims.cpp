// Runway claims (token required everywhere; claims are held by accounts):
//   POST /api/claims {"icao","runway","kind"?,"callsign","facility","scope",
//        "v","auto"?}: claims a runway; 409 {"error"} when another account
//        holds it.
//   POST /api/claims/release {"icao","runway","kind"?}: gives it up; 403
//        when another account holds it.
//   POST /api/claims/releaseAll {} or {"scope": id}: releases every claim of
//        the account, or those claimed from that scope.
//   GET  /api/claims/<ICAO>: the airport's ownership document for the asker.
//   GET  /api/claims/mine: the account's claims with their runways' geometry.
//   POST /api/claims/heartbeat {"callsign","scope","v"}: answers every
//        airport's field LVP state, {"lvpField": {ICAO: bool}}.
//   POST /api/claims/lvp {"icao","lvp","callsign"?}: declares LVP at an
//        airport where the account holds a bar claim (403 otherwise).
#include <mutex>

#include "localservice/airport_path.h"
#include "localservice/api.h"
#include "localservice/auth.h"
#include "localservice/claims.h"
#include "localservice/state.h"

namespace {

using Captures = std::vector<std::string>;
using nlohmann::json;

// A text member; false (and 400) when it is missing, empty or not text.
bool RequiredText(const json& body, const char* key, std::string& out, ApiReply& reply) {
  const auto it = body.find(key);
  if (it == body.end() || !it->is_string() || it->get<std::string>().empty()) {
    ReplyError(reply, 400, std::string("\"") + key + "\" must be a non-empty string");
    return false;
  }
  out = it->get<std::string>();
  return true;
}

std::string OptionalText(const json& body, const char* key, const std::string& fallback = {}) {
  const auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The claim a body names: a loaded airport, a runway and a kind ("bar" when
// absent). Answers 400 or 404 otherwise. Caller holds stateMutex.
bool ReadClaimTarget(ServiceState& state, const json& body, Claim& claim, ApiReply& reply) {
  std::string icao;
  if (!RequiredText(body, "icao", icao, reply) || !RequiredText(body, "runway", claim.runway, reply)) return false;
  claim.kind = OptionalText(body, "kind", "bar");
  if (!IsClaimKind(claim.kind)) {
    ReplyError(reply, 400, "\"kind\" must be \"bar\", \"thl\" or \"rel\"");
    return false;
  }
  AirportState* airport = AirportOfPath(state, icao, reply);
  if (!airport) return false;
  claim.icao = airport->data->icao;
  return true;
}

void PostClaim(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  Claim claim;
  if (!ReadClaimTarget(context.state, body, claim, reply)) return;
  claim.account = auth.account;
  claim.callsign = OptionalText(body, "callsign", auth.callsign);
  if (claim.callsign.empty()) claim.callsign = auth.callsign;
  claim.scope = OptionalText(body, "scope");
  std::string holder;
  if (!TakeClaim(context.state, claim, holder)) {
    ReplyError(reply, 409, claim.runway + " is held by " + (holder.empty() ? "another controller" : holder));
    return;
  }
  ReplyJson(reply, 200, json{{"ok", true}});
}

void PostRelease(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  Claim claim;
  if (!ReadClaimTarget(context.state, body, claim, reply)) return;
  std::string holder;
  if (!ReleaseClaim(context.state, claim.icao, claim.runway, claim.kind, auth.account, holder)) {
    ReplyError(reply, 403, claim.runway + " is held by " + (holder.empty() ? "another controller" : holder));
    return;
  }
  ReplyJson(reply, 200, json{{"ok", true}});
}

void PostReleaseAll(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  json body = json::object();
  if (!request.body.empty() && !ParseJsonObjectBody(request, reply, body)) return;
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  const std::size_t released = ReleaseAccountClaims(context.state, auth.account, OptionalText(body, "scope"));
  ReplyJson(reply, 200, json{{"ok", true}, {"released", released}});
}

void GetOwnership(ServiceContext& context, const ApiRequest& request, const Captures& captures, ApiReply& reply) {
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  AirportState* airport = AirportOfPath(context.state, captures[1], reply);
  if (!airport) return;
  ReplyJson(reply, 200, BuildOwnershipDocument(context.state, *airport, auth.account));
}

void GetClaimList(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  ReplyJson(reply, 200, BuildClaimList(context.state, auth.account));
}

void PostHeartbeat(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  ReplyJson(reply, 200, json{{"lvpField", BuildFieldLvp(context.state)}});
}

void PostLvp(ServiceContext& context, const ApiRequest& request, const Captures&, ApiReply& reply) {
  json body;
  if (!ParseJsonObjectBody(request, reply, body)) return;
  const auto lvp = body.find("lvp");
  if (lvp == body.end() || !lvp->is_boolean()) return ReplyError(reply, 400, "\"lvp\" must be true or false");
  std::string icao;
  if (!RequiredText(body, "icao", icao, reply)) return;
  std::lock_guard<std::mutex> lock(context.state.stateMutex);
  AuthResult auth;
  if (!RequireValidToken(context.state, request, reply, auth)) return;
  AirportState* airport = AirportOfPath(context.state, icao, reply);
  if (!airport) return;
  if (!HoldsBarClaimAt(context.state, airport->data->icao, auth.account)) {
    return ReplyError(reply, 403, "claim a runway at " + airport->data->icao + " first");
  }
  if (airport->lvp != lvp->get<bool>()) {
    airport->lvp = lvp->get<bool>();
    airport->holdsStale = true;
    NoteLightingChanged(context.state, *airport);
  }
  ReplyJson(reply, 200, json{{"ok", true}});
}

}  // namespace

void AddClaimRoutes(Router& router) {
  router.Add("POST", "/api/claims", PostClaim);
  router.Add("POST", "/api/claims/release", PostRelease);
  router.Add("POST", "/api/claims/releaseAll", PostReleaseAll);
  router.Add("POST", "/api/claims/heartbeat", PostHeartbeat);
  router.Add("POST", "/api/claims/lvp", PostLvp);
  router.Add("GET", "/api/claims/mine", GetClaimList);
  router.Add("GET", "/api/claims/([^/]+)", GetOwnership);
}
