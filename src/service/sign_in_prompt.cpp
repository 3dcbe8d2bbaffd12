#include "service/sign_in_prompt.h"

#include "state/shared_state.h"

void SignInPromptGate::Raise() {
  const std::uint64_t stretch = deviceLinksEnded.load() + 1;
  if (raisedIn_.exchange(stretch) == stretch) return;
  signInPromptDue.store(true);
}
