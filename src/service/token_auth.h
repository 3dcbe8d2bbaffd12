// The gate every token-bearing request passes, on the token's standing
// (state/token_auth_state.h). Guarded by stateMutex.
//
// While the token is accepted every gated request goes out. While its fate is
// unknown or after a refusal only one request runs at a time, as a probe (an
// unanswered probe blocks the next for 60 s), and after a refusal probes wait
// 5, 10, 20 then 30 s. Answers to tickets issued before the latest decision
// cannot undo it; answers for an older token change nothing.
#pragma once

#include <cstdint>
#include <string>

#include "state/token_auth_state.h"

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

// True when the service refused the token of `generation`, still the current
// one: the reads that carry it wait for a new token, and only the gate's
// probes ask whether it is good again. Takes stateMutex itself; the caller
// must not hold it.
bool TokenRefusedFor(std::uint32_t generation);

// True when the gate issued the ticket.
inline bool TicketIssued(const AuthTicket& ticket) { return ticket.attempt != 0; }

// A ticket for a write that is sent whatever the token's state (claims, LVP,
// heartbeat); its answer still counts. Takes stateMutex itself; the caller
// must not hold it.
AuthTicket MakeWriteTicket(std::uint32_t generation);

// The same for a caller that holds stateMutex (or owns `auth`).
AuthTicket IssueWriteTicket(TokenAuthState& auth, std::uint32_t generation);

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
