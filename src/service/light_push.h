// Posting one light command to "/api/status/<ICAO>" and applying the
// service's answer: acknowledgement, partners the service left unchanged,
// refusal (401, 403), out of service (409), or nothing beyond a log line for
// other failures (the host timer reverts the command after 8 s). Service
// worker thread only.
#pragma once

#include <string>

#include "state/records.h"

// What a command is sent with: the bearer token and the callsign ("atc" of
// THL commands).
struct LightCommandContext {
  std::string callsign;
  std::string token;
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
