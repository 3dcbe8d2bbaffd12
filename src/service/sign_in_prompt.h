// Asks the host for the sign-in prompt when the controller's own work (a bar
// or IHP switch, a claim) waits for a token: once per stretch without a
// token, and never for what the automation queued by itself. The service
// worker and its light lane share one; thread-safe.
#pragma once

#include <atomic>

class SignInPromptGate {
 public:
  SignInPromptGate() = default;
  // Copied while no thread uses it (the worker's locals as they start).
  SignInPromptGate(const SignInPromptGate& other) : raised_(other.raised_.load()) {}
  SignInPromptGate& operator=(const SignInPromptGate&) = delete;

  // Raises signInPromptDue unless it was raised since a token was last seen.
  void Raise();
  // A token is set: the next stretch without one may prompt again.
  void NoteTokenSeen() { raised_.store(false); }

 private:
  std::atomic<bool> raised_{false};
};
