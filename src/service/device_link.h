// The browser sign-in (device link) as the host thread starts it.
#pragma once

// With no token set and no device link running: clears deviceLinkFailed,
// asks the service worker for a device link (deviceLinkRequested) and tells
// the controller that the browser opens. Otherwise nothing. Host thread;
// takes stateMutex for the token test, the caller must not hold it.
void PromptDeviceLink();
