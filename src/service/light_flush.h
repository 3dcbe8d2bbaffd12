// Sending the queued light work: light-status documents, lead-off switches
// and light commands, in this order. Service worker thread only.
#pragma once

#include <string>

class SignInPromptGate;

// What one flush sends with.
struct LightFlushContext {
  std::string token;     // empty: nothing is sent
  std::string callsign;  // sent as "atc" with THL commands
  SignInPromptGate* signInPrompt = nullptr;  // asked when controller work waits for a token
};

// With a token: takes the three outboxes whole under stateMutex and sends
// their items without it; an item whose send throws is logged and the rest go
// on. Without one: sends nothing, keeps the light work, asks for the sign-in
// prompt when a bar or IHP command waits, and drops the lead-off switches
// (their rows are forgotten, so the lead-off tick queues them again) so that
// queue cannot grow. The caller must not hold stateMutex.
void FlushLightOutbox(const LightFlushContext& context);

// The flush after a sleep slice: when a light-status document or a light
// command is queued, flushes with the token and callsign set at this moment
// (a token changed since the pass began is the one that counts). The caller
// must not hold stateMutex.
void FlushAfterSlice(SignInPromptGate& signInPrompt);
