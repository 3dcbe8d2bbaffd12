// The host timer's revert of light commands the service did not acknowledge.
#pragma once

// Puts every bar and IHP whose command expired unacknowledged (8 s) back to
// the service's state, removes the unsent commands from the outbox, logs each
// revert and tells the controller about switched bars that now show another
// state than asked for; shows the workers' lightCommandNotices and forgets
// unanswered commands that can no longer land. Host thread; takes stateMutex and writes the log and
// the chat after releasing it, so the caller must not hold it.
void RevertUnacknowledgedCommands();
