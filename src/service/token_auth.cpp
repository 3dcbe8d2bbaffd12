/*
 * Decides which requests may carry the token and turns their replies into its standing: authState
 * 1 is accepted, 2 is refused, and any other value is undecided. BeginAuthorizedRequest and
 * IssueWriteTicket number tickets from one counter, lastAttempt, and RecordAuthorizedResult
 * compares those numbers with settledAttempt to see whether a reply is newer than the last
 * verdict. Outside state 1 a gated request becomes the probe and holds the slot until its reply,
 * ReleaseUnansweredProbe or 60 s end that. Functions given a TokenAuthState rely on the caller's
 * lock; those using tokenAuth take stateMutex themselves.
 */
#include "service/token_auth.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "state/ownership_maps.h"
#include "state/shared_state.h"
#include "util/log.h"
#include "util/outside_json.h"

namespace {

constexpr double kProbeDelays[] = {5.0, 10.0, 20.0, 30.0};
constexpr double kProbeBlocksFor = 60.0;

// The clamp also covers level -1, which acceptance leaves behind.
double ProbeDelay(std::int32_t level) { return kProbeDelays[std::clamp(level, 0, 3)]; }

bool ProbeBlocks(const TokenAuthState& auth, double now) {
  return auth.probeOut && now - auth.probeSentAt < kProbeBlocksFor;
}

// A further refusal of the probe while rejected waits one step longer.
void StepProbeDelay(TokenAuthState& auth, double now) {
  // Starting from Reject's level 0 (5 s), refused probes wait 10, 20, then 30 s, and stay there.
  auth.probeLevel = std::min(auth.probeLevel + 1, 3);
  auth.nextTry = now + ProbeDelay(auth.probeLevel);
}

void Reject(TokenAuthState& auth, double now) {
  auth.authState = 2;
  auth.probeLevel = 0;
  auth.nextTry = now + ProbeDelay(0);
  // Outdates every ticket issued so far: with 7, 8 and 9 out, a 401 for 7 settles 9, so a later
  // 200 for 8 cannot restore the token.
  auth.settledAttempt = auth.lastAttempt;
}

}  // namespace

bool IsRequestAdmitted(const TokenAuthState& auth, double now, std::uint32_t generation) {
  if (generation != auth.tokenGeneration) return false;
  if (auth.authState == 1) return true;
  if (ProbeBlocks(auth, now)) return false;
  return auth.authState != 2 || now >= auth.nextTry;
}

double GateOpensAt(const TokenAuthState& auth, double now) {
  // A probe sent at 100 gives 160, the first moment ProbeBlocks lets another through.
  if (auth.authState != 1 && ProbeBlocks(auth, now)) return auth.probeSentAt + kProbeBlocksFor;
  if (auth.authState == 2) return std::max(auth.nextTry, now);
  return now;
}

bool TokenRefusedFor(std::uint32_t generation) {
  std::lock_guard<std::mutex> lock(stateMutex);
  return tokenAuth.tokenGeneration == generation && tokenAuth.authState == 2;
}

AuthTicket BeginAuthorizedRequest(TokenAuthState& auth, double now, std::uint32_t generation) {
  if (!IsRequestAdmitted(auth, now, generation)) {
    ++auth.ticketsRefused;
    return AuthTicket{};
  }
  // Incremented before use, because attempt 0 marks a refused ticket.
  AuthTicket ticket{generation, ++auth.lastAttempt, auth.authState != 1};
  ++auth.ticketsIssued;
  if (ticket.probe) {
    ++auth.probesIssued;
    auth.probeOut = true;
    // Replaces a probe that outlasted its 60 s; that one's late reply no longer matches and cannot
    // free the new slot.
    auth.probeAttempt = ticket.attempt;
    auth.probeSentAt = now;
  }
  return ticket;
}

AuthTicket MakeWriteTicket(std::uint32_t generation) {
  std::lock_guard<std::mutex> lock(stateMutex);
  return IssueWriteTicket(tokenAuth, generation);
}

AuthTicket IssueWriteTicket(TokenAuthState& auth, std::uint32_t generation) {
  ++auth.writeTickets;
  // Never a probe, so it leaves the slot alone, but its number lets its reply be ordered against
  // gated ones.
  return AuthTicket{generation, ++auth.lastAttempt, false};
}

bool IsAuthInvalidReply(int status, const std::string& body) {
  if (status != 401 || body.empty()) return false;
  const nlohmann::json document = ParseOutsideJson(body);
  if (!document.is_object()) return false;
  const auto code = document.find("code");
  // The type is tested first, since get would throw on a code that is not a string.
  return code != document.end() && code->is_string() && code->get<std::string>() == "AUTH_INVALID";
}

bool RecordAuthorizedResult(TokenAuthState& auth, const AuthTicket& ticket, int status, double now,
                            bool authInvalid) {
  if (!TicketIssued(ticket)) return false;
  const bool current = ticket.generation == auth.tokenGeneration;
  const bool probeAnswer = current && auth.probeOut && ticket.attempt == auth.probeAttempt;
  const bool wasProbe = probeAnswer && ticket.probe;
  const std::int32_t old = auth.authState;
  const bool newer = ticket.attempt > auth.settledAttempt;

  if (status >= 200 && status <= 299) {
    if (!current) return false;
    if (wasProbe) auth.probeOut = false;
    // A 2xx from a ticket no newer than the last verdict frees the slot at most.
    if (auth.authState != 1 && newer) {
      if (auth.authState == 2) ++auth.acceptedAgain;
      auth.authState = 1;
      auth.probeLevel = -1;
      auth.settledAttempt = auth.lastAttempt;
      auth.rejectNoticeDue = false;
      auth.claimsRevoked = false;
      auth.claimsDropped = false;
      auth.nextTry = 0.0;
    }
  } else if (status == 401) {
    if (!current) return false;
    if (wasProbe) auth.probeOut = false;
    if (authInvalid) {
      if (old != 2) {
        Reject(auth, now);
      } else if (wasProbe) {
        StepProbeDelay(auth, now);
      }
      // Unlike a plain 401, AUTH_INVALID counts even from an old ticket, and it outdates all
      // others still out.
      auth.settledAttempt = auth.lastAttempt;
      auth.rejectNoticeDue = true;
      auth.rejectGeneration = auth.tokenGeneration;
      auth.claimsRevoked = true;
    } else if (old == 2) {
      // Only the probe's own refusal lengthens the delay; write tickets refused meanwhile do not.
      if (wasProbe) StepProbeDelay(auth, now);
      if (newer) {
        auth.rejectNoticeDue = true;
        auth.rejectGeneration = auth.tokenGeneration;
      }
    } else if (newer) {
      Reject(auth, now);
    }
  } else if (wasProbe) {
    // No answer or another status: the probe slot is free again; while
    // rejected the current delay runs once more without growing.
    auth.probeOut = false;
    // At level 2, for example, the next probe waits another 20 s from now.
    if (auth.authState == 2) auth.nextTry = now + ProbeDelay(auth.probeLevel);
  }
  return probeAnswer || auth.authState != old;
}

void ReleaseUnansweredProbe(TokenAuthState& auth, const AuthTicket& ticket, double now) {
  if (!ticket.probe || ticket.generation != auth.tokenGeneration) return;
  // The attempt must match, or a late release would free a newer probe's slot.
  if (!auth.probeOut || auth.probeAttempt != ticket.attempt) return;
  auth.probeOut = false;
  if (auth.authState == 2) auth.nextTry = now + ProbeDelay(auth.probeLevel);
}

void NoteAuthorizedResult(const AuthTicket& ticket, int status, const std::string& body) {
  // Parsed before the lock, so the lock is never held while parsing.
  const bool invalid = IsAuthInvalidReply(status, body);
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex);
    const bool wasRevoked = tokenAuth.claimsRevoked;
    changed = RecordAuthorizedResult(tokenAuth, ticket, status, NowSeconds(), invalid);
    // Only the step from not revoked to revoked refreshes the ownership, so repeated AUTH_INVALID
    // replies do not redo it.
    if (!wasRevoked && tokenAuth.claimsRevoked) {
      RefreshAllOwnership();
      ownershipChanged.store(true);
      ++changeCounter;
    }
  }
  if (changed) WakePollThread();
}
