#include "service/sign_in_prompt.h"

#include "state/shared_state.h"

void SignInPromptGate::Raise() {
  if (raised_.exchange(true)) return;
  signInPromptDue.store(true);
}
