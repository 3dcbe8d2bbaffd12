// Asks the host for the sign-in prompt when the controller's own work (a bar
// or IHP switch, a claim) waits for a token: once per stretch without a
// token, and never for what the automation queued by itself. A stretch ends
// when a token is seen or a browser sign-in ends without one
// (deviceLinksEnded). The service worker and its light lane share one;
// thread-safe.
#pragma once

#include <atomic>
#include <cstdint>

class SignInPromptGate {
 public:
  SignInPromptGate() = default;
  // Copied while no thread uses it (the worker's locals as they start).
  SignInPromptGate(const SignInPromptGate& other) : raisedIn_(other.raisedIn_.load()) {}
  SignInPromptGate& operator=(const SignInPromptGate&) = delete;

  // Raises signInPromptDue unless it was raised in this stretch already.
  void Raise();
  // A token is set: the next stretch without one may prompt again.
  void NoteTokenSeen() { raisedIn_.store(0); }

 private:
  // The stretch the prompt was last raised in: 1 + deviceLinksEnded then;
  // 0 when not raised since a token was seen.
  std::atomic<std::uint64_t> raisedIn_{0};
};
