// The service's verdict on the bearer token, with the probe bookkeeping that
// paces token-bearing requests while the token is not known to be good, and
// the gate every such request passes. Guarded by stateMutex.
//
// While the token is accepted every gated request goes out. While its fate is
// unknown or after a refusal only one request runs at a time, as a probe (an
// unanswered probe blocks the next for 60 s), and after a refusal probes wait
// 5, 10, 20 then 30 s. Answers to tickets issued before the latest decision
// cannot undo it; answers for an older token change nothing.
#pragma once

#include <cstdint>
#include <string>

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

// True when the gate would admit a request now for a caller holding
// `generation`. Only asks: nothing changes, no probe is marked. Caller holds
// stateMutex (or owns `auth`).
bool IsRequestAdmitted(const TokenAuthState& auth, double now, std::uint32_t generation);

// When a refused caller may ask again: the end of the 60 s an unanswered probe
// blocks, else nextTry while rejected, else now. Changes nothing.
double GateOpensAt(const TokenAuthState& auth, double now);

// The gate, called just before the request is sent: a ticket (a probe while
// the token is not accepted, which then blocks the next one) or a refused,
// all-zero ticket. Every call counts as issued or refused. Caller holds
// stateMutex.
AuthTicket BeginAuthorizedRequest(TokenAuthState& auth, double now, std::uint32_t generation);

// True when the gate issued the ticket.
inline bool TicketIssued(const AuthTicket& ticket) { return ticket.attempt != 0; }

// A ticket for a write that is sent whatever the token's state (claims, LVP,
// heartbeat); its answer still counts. Takes stateMutex itself; the caller
// must not hold it.
AuthTicket MakeWriteTicket(std::uint32_t generation);

// True only for a 401 whose body is a JSON object with "code" exactly
// "AUTH_INVALID": the service revoked the token. Pure.
bool IsAuthInvalidReply(int status, const std::string& body);

// Books the status of a ticketed request (0: no answer): 2xx accepts the
// token, 401 rejects it (AUTH_INVALID also revokes the claims), anything else
// only frees the probe. True when this answered the outstanding probe or
// authState changed. Caller holds stateMutex.
bool RecordAuthorizedResult(TokenAuthState& auth, const AuthTicket& ticket, int status, double now,
                            bool authInvalid);

// Frees the probe of a ticketed request that could not be started, so it does
// not block the next one for 60 s. Caller holds stateMutex.
void ReleaseUnansweredProbe(TokenAuthState& auth, const AuthTicket& ticket, double now);

// Feeds a reply into tokenAuth: parses the body outside the lock, books the
// result, shows every claim as ended when the service just revoked them, and
// wakes the poll thread when the verdict moved. Takes stateMutex itself; the
// caller must not hold it.
void NoteAuthorizedResult(const AuthTicket& ticket, int status, const std::string& body);
