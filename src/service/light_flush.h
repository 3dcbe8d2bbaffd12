// Sending the queued light work: light-status documents, lead-off switches
// and light commands, in this order. Service worker thread only.
#pragma once

#include <deque>
#include <string>

#include "state/records.h"

class SignInPromptGate;
struct LightCommandContext;

// Sends each light-status document, then each light command, with the given
// token: a send that throws is logged and the rest go on. The caller must not
// hold stateMutex.
void SendLightStatusPosts(const std::string& token, const std::deque<LightStatusPost>& posts);
void SendLightCommands(const LightCommandContext& context, const std::deque<LightCommand>& commands);

// Sends with the token and callsign set at the moment the outboxes are taken,
// not those of the pass that calls it: work queued after a token change goes
// out with the new token. With a token: takes the three outboxes whole under
// stateMutex and sends their items without it; an item whose send throws is
// logged and the rest go on. Without one: sends nothing, keeps the light work,
// asks `signInPrompt` (when given) when a bar or IHP command waits, and drops
// the lead-off switches (their rows are forgotten, so the lead-off tick queues
// them again) so that queue cannot grow. The caller must not hold stateMutex.
void FlushLightOutbox(SignInPromptGate* signInPrompt);

// The flush after a sleep slice: only when a light-status document or a light
// command is queued. The caller must not hold stateMutex.
void FlushAfterSlice(SignInPromptGate& signInPrompt);
