// Asks the host for the sign-in prompt when the controller's own work (a bar
// or IHP switch, a claim) waits for a token: once per stretch without a
// token, and never for what the automation queued by itself. Service worker
// thread only.
#pragma once

class SignInPromptGate {
 public:
  // Raises signInPromptDue unless it was raised since a token was last seen.
  void Raise();
  // A token is set: the next stretch without one may prompt again.
  void NoteTokenSeen() { raised_ = false; }

 private:
  bool raised_ = false;
};
