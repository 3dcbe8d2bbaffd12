// Bearer tokens as the service judges them. With no token registered every
// non-empty token is valid; registered tokens follow their state (revoked
// answers 401 {"code":"AUTH_INVALID"}, refused a plain 401). Tokens never
// registered stay valid alongside registered ones.
#pragma once

#include <string>

#include "localservice/api.h"
#include "localservice/state.h"

enum class AuthVerdict { Valid, Missing, Refused, Revoked };

struct AuthResult {
  AuthVerdict verdict = AuthVerdict::Missing;
  std::string account;   // who the token speaks for (claims are held by accounts)
  std::string callsign;  // the registered callsign, "" when none
};

// Judges `token`. Caller holds stateMutex.
AuthResult Authorize(const ServiceState& state, const std::string& token);

// The account a token stands for when nothing else is known about it.
std::string AccountOfToken(const std::string& token);

// Judges the request's bearer token; when it is not valid, answers 401 as
// above and returns false. Caller holds stateMutex.
bool RequireValidToken(const ServiceState& state, const ApiRequest& request, ApiReply& reply,
                       AuthResult& auth);
