// Asks the host for the sign-in prompt (signInPromptDue) when the
// controller's own work (a bar or IHP switch, a claim, an FTG operation)
// waits for a token. Each piece of work asks once, when it is first found
// waiting: a switch still waiting after a browser sign-in ended without a
// token (cancelled, refused, timed out, or never started) asks no more, the
// next click does. What the automation queued by itself never asks.
#pragma once

// Work of the controller that had not asked yet waits for a token: raises
// signInPromptDue for the host. Thread-safe.
void RaiseSignInPrompt();
