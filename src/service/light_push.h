// Posting one light command to "/api/status/<ICAO>" and applying the
// service's answer: acknowledgement, partners the service left unchanged,
// refusal (401, 403), out of service (409), or, for other failures, the
// reason kept with the pending entry for the host timer, which reverts the
// command after 8 s and tells the controller why: no answer (not confirmed:
// the service may have it), server unreachable, a server error, or a 2xx
// answer that cannot be read. The answer's status goes into the token's
// standing like that of any token-bearing request. Service worker thread only.
#pragma once

#include <cstdint>
#include <string>

#include "state/records.h"

// What a command is sent with: the bearer token, the callsign ("atc" of THL
// commands) and the token's generation, for the token gate's books.
struct LightCommandContext {
  std::string callsign;
  std::string token;
  std::uint32_t tokenGeneration = 0;
};

// True for bar and IHP commands, the ones with pending entries: names that
// begin with none of "THL-", "REL-" and "LEAD-". Pure.
bool IsPendingKindCommand(const LightCommand& command);

// The compact JSON body of the command ("id", "on", and the THL extras). Pure.
std::string BuildLightCommandBody(const LightCommand& command, const std::string& callsign);

// Sends the command unless its pending entry is gone or expired, and applies
// the answer. Takes stateMutex in short sections; the caller must not hold
// it. Errors of the answer's handling escape after the in-flight marks were
// cleared.
void PushLightCommand(const LightCommandContext& context, const LightCommand& command);
