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

#include "platform/http/https_client.h"
#include "service/token_auth.h"
#include "state/light_command_send.h"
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

// A THL light's state refused by the service on its own: a 401 or 403
// reverts it, logged as a refused command is, without a word to the chat.
// Other statuses change nothing: a 409 is not booked out of service (INOP),
// for the airport's light status says which lights are; booked, it would
// take the runway from the THL engine until the next read brought it back,
// and a red refused again would go out and on at each read. Takes
// stateMutex; the caller must not hold it.
void ApplyThlRefusal(const std::string& airport, const std::string& name, int status, const std::string& body);

// The compact JSON body of the command ("id", "on", and the THL extras). Pure.
std::string BuildLightCommandBody(const LightCommand& command, const std::string& callsign);

// One command on its way, in three steps that may run on two threads (one
// after the other): Begin marks it in flight, Start lets its POST go out
// without waiting, Finish waits for the answer and applies it. A command
// that began is marked no longer in flight when the object ends, whatever
// happened. Takes stateMutex in short sections; the caller must not hold it.
class LightCommandSend {
 public:
  LightCommandSend(LightCommandContext context, LightCommand command);
  ~LightCommandSend();
  LightCommandSend(const LightCommandSend&) = delete;
  LightCommandSend& operator=(const LightCommandSend&) = delete;

  // False when the command is not sent: its pending entry is gone or
  // expired (logged).
  bool Begin();
  // On `kept` (ReserveKeptHttpPost) when given.
  void Start(StartedHttpPostPtr kept = nullptr);
  // Books nothing unless Start returned.
  void Finish();

  const LightCommand& command() const { return command_; }
  // Start returned and Finish has not run.
  bool started() const { return started_; }

 private:
  LightCommandContext context_;
  LightCommand command_;
  std::string lightKey_;  // an IHP command's name without "IHP-"
  bool pendingKind_;
  bool armed_ = false;
  bool started_ = false;
  AuthTicket ticket_;
  StartedHttpPostPtr post_;
  // Declared last, so it ends before the members it looks at.
  EndCommandSend endSend_;
};

// Sends the command unless its pending entry is gone or expired, and applies
// the answer. Takes stateMutex in short sections; the caller must not hold
// it. Errors of the answer's handling escape after the in-flight marks were
// cleared.
void PushLightCommand(const LightCommandContext& context, const LightCommand& command);
