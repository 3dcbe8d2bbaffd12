// The service's verdict on the bearer token, with the probe bookkeeping that
// paces token-bearing requests while the token is refused. Guarded by
// stateMutex.
#pragma once

#include <cstdint>

// The ticket of one token-bearing request, handed back with its reply.
struct AuthTicket {
  std::uint32_t generation = 0;  // tokenGeneration when issued
  std::int32_t attempt = 0;      // 0: the request was refused by the gate
  bool probe = false;
};

struct TokenAuthState {
  std::int32_t authState = 0;  // 0 unknown, 1 accepted, 2 rejected
  std::uint32_t tokenGeneration = 0;
  std::int32_t lastAttempt = 0;
  std::int32_t settledAttempt = 0;
  std::int32_t probeAttempt = 0;  // attempt of the outstanding probe; 0 none
  std::int32_t probeLevel = -1;
  double nextTry = 0.0;  // NowSeconds before which no probe goes out
  bool rejectNoticeDue = false;
  std::uint32_t rejectGeneration = 0;
  bool claimsRevoked = false;
  // Owned by the host timer.
  bool rejectShown = false;
  std::uint32_t rejectShownGeneration = 0;
  bool claimsDropped = false;
};
