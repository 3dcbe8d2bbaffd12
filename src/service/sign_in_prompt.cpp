#include "service/sign_in_prompt.h"

#include "state/shared_state.h"

void SignInPromptGate::Raise() { signInPromptDue.store(true); }
