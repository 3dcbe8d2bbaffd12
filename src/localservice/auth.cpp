/*
 * Turns a bearer token into a verdict and an account, and a bad verdict into a 401 reply.
 * RequireValidToken runs Authorize on the request's token and leaves the result in the caller's
 * `auth` even when it returns false. Neither takes a lock.
 */
#include "localservice/auth.h"

std::string AccountOfToken(const std::string& token) { return "token:" + token; }

AuthResult Authorize(const ServiceState& state, const std::string& token) {
  AuthResult result;
  if (token.empty()) return result;
  result.verdict = AuthVerdict::Valid;
  result.account = AccountOfToken(token);
  auto it = state.tokens.find(token);
  if (it == state.tokens.end()) return result;
  const TokenEntry& entry = it->second;
  // An entry without an account keeps the derived one, so token "abc" speaks for "token:abc";
  // entries that name the same account share its claims.
  if (!entry.account.empty()) result.account = entry.account;
  result.callsign = entry.callsign;
  // Any other state text, the empty one included, leaves the verdict Valid.
  if (entry.state == "revoked") result.verdict = AuthVerdict::Revoked;
  if (entry.state == "refused") result.verdict = AuthVerdict::Refused;
  return result;
}

bool RequireValidToken(const ServiceState& state, const ApiRequest& request, ApiReply& reply,
                       AuthResult& auth) {
  auth = Authorize(state, request.BearerToken());
  switch (auth.verdict) {
    case AuthVerdict::Valid:
      return true;
    case AuthVerdict::Revoked:
      ReplyJson(reply, 401, nlohmann::json{{"code", "AUTH_INVALID"}});
      return false;
    case AuthVerdict::Missing:
      ReplyError(reply, 401, "a bearer token is required");
      return false;
    case AuthVerdict::Refused:
      break;
  }
  ReplyError(reply, 401, "token refused");
  return false;
}
