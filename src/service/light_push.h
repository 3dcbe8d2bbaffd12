// Posting one light command to "/api/status/<ICAO>" and applying the
// service's answer: acknowledgement, partners the service left unchanged,
// refusal (401, 403), out of service (409), or, for other failures, the
// reason kept with the pending entry for the host timer, which reverts the
// command after 8 s and tells the controller why: no answer (not confirmed:
// the service may have it), server unreachable, a server error, or a 2xx
// answer that cannot be read. The answer's status goes into the token's
// standing like that of any token-bearing request. On the light lane; a
// command may be started on the thread that queued it (light_sender.h).
#pragma once

#include <cstdint>
#include <memory>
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

// PushLightCommand in two halves, for a command started on one thread and
// finished on another (one at a time): StartLightCommand opens the send
// bracket and sends the request as far as it goes without waiting (or drops
// the command, as PushLightCommand would, saying so in the log);
// FinishLightCommand waits for the answer and applies it. A started command
// freed unfinished ends its bracket (its request abandoned), as an error in
// PushLightCommand would. Both take stateMutex in short sections; the caller
// must not hold it.
struct StartedLightCommand;
struct StartedLightCommandDeleter {
  void operator()(StartedLightCommand* started) const;
};
using StartedLightCommandPtr = std::unique_ptr<StartedLightCommand, StartedLightCommandDeleter>;
StartedLightCommandPtr StartLightCommand(const LightCommandContext& context, const LightCommand& command);
void FinishLightCommand(StartedLightCommandPtr started);

// StartLightCommand's two steps, for a caller that takes the command from the
// queue under the same lock: OpenLightCommand opens the send bracket and
// issues the request's ticket (caller holds stateMutex); SendOpenedLightCommand
// logs a dropped command or sends the request (caller must not hold it).
StartedLightCommandPtr OpenLightCommand(const LightCommandContext& context, LightCommand command);
void SendOpenedLightCommand(StartedLightCommand& started);
