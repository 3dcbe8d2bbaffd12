// The browser sign-in (device link) as the host thread starts and ends it.
#pragma once

// With no token set and no device link running or asked for: clears
// deviceLinkFailed, asks the service worker for a device link
// (deviceLinkRequested) and tells the controller that the browser opens.
// Otherwise nothing. Host thread; takes stateMutex for the token and link
// test, the caller must not hold it.
void PromptDeviceLink();

// The menu's "token" row: asks the service worker for a device link
// (deviceLinkFailed cleared, then deviceLinkRequested raised), with no
// further test. Host thread; no lock.
void RequestDeviceLink();

// The menu's "linkcancel" row: ends a running device link (deviceLinkStartTick
// to 0, then code, secret and short code emptied under stateMutex). An answer
// to a poll already on its way is then ignored.
// Host thread; the caller must not hold stateMutex.
void CancelDeviceLink();
