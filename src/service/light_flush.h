// Sending the queued light work: light-status documents, lead-off switches
// and light commands, in this order. The light lane's thread only
// (light_sender.h), so commands leave one after the other.
#pragma once

class SignInPromptGate;

// Sends with the token and callsign set at the moment the outboxes are taken,
// not those of the pass that calls it: work queued after a token change goes
// out with the new token. With a token: takes the three outboxes whole under
// stateMutex and sends their items without it; an item whose send throws is
// logged and the rest go on. Without one: sends nothing, keeps the light
// commands (for a token set within their 8 s), asks `signInPrompt` (when
// given) when a bar or IHP command waits, and drops the automation's
// light-status documents and lead-off switches (their rows are forgotten, so
// the lead-off tick queues them again) so that those queues cannot grow. The
// caller must not hold stateMutex.
void FlushLightOutbox(SignInPromptGate* signInPrompt);
