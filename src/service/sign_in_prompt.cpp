/*
 * Raises a shared flag without a lock; raising it twice changes nothing more.
 */
#include "service/sign_in_prompt.h"

#include "state/shared_state.h"

void RaiseSignInPrompt() { signInPromptDue.store(true); }
