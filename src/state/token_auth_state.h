// The service's verdict on the bearer token (tokenAuth), with the probe
// bookkeeping that paces token-bearing requests while the token is not known
// to be good, and the tickets those requests carry. Guarded by stateMutex; the
// gate that works on them is service/token_auth.h.
#pragma once

#include <cstdint>

// The ticket of one token-bearing request, handed back with its reply. A
// refused ticket is all zero.
struct AuthTicket {
  std::uint32_t generation = 0;  // tokenGeneration when issued
  std::uint64_t attempt = 0;     // 0: the request was refused by the gate
  bool probe = false;            // issued while the token was not accepted
};

struct TokenAuthState {
  std::uint64_t ticketsIssued = 0;   // gated tickets issued
  std::uint64_t probesIssued = 0;    // of those, probes
  std::uint64_t ticketsRefused = 0;  // gate refusals
  std::uint64_t writeTickets = 0;    // tickets of requests sent in any case
  std::int32_t authState = 0;        // 0 unknown, 1 accepted, 2 rejected
  std::uint32_t tokenGeneration = 1;  // +1 for every new token
  std::int32_t probeLevel = -1;       // -1 none, else index into the probe delays
  double nextTry = 0.0;               // NowSeconds before which no probe goes out while rejected
  bool probeOut = false;              // a probe is out and not yet answered
  std::uint64_t probeAttempt = 0;     // attempt number of that probe
  double probeSentAt = 0.0;           // NowSeconds when it was issued
  std::uint64_t lastAttempt = 0;      // every ticket takes the next number
  std::uint64_t settledAttempt = 0;   // answers up to this attempt no longer change authState
  bool rejectNoticeDue = false;       // a rejection was confirmed; the host timer tells it
  std::uint32_t rejectGeneration = 0;  // generation of that rejection
  bool claimsRevoked = false;          // the service ended this scope's claims ("AUTH_INVALID")
  std::uint64_t acceptedAgain = 0;     // times a rejected token turned accepted (never reset)
  // Owned by the host timer.
  bool rejectShown = false;
  std::uint32_t rejectShownGeneration = 0;
  bool claimsDropped = false;

  bool operator==(const TokenAuthState&) const = default;
};

// A new token starts its verdict over: the next gated request is a probe, and
// answers to earlier tickets can no longer change the state. Caller holds
// stateMutex.
inline void StartTokenVerdictOver(TokenAuthState& auth) {
  ++auth.tokenGeneration;
  auth.settledAttempt = auth.lastAttempt;
  auth.authState = 0;
  auth.probeLevel = -1;
  auth.nextTry = 0.0;
  auth.probeOut = false;
  auth.probeAttempt = 0;
  auth.rejectNoticeDue = false;
  auth.claimsRevoked = false;
  auth.claimsDropped = false;
}
