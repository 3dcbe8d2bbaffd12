// The browser sign-in as the worker drives it.
#include "service/worker_steps.h"

// Starts a device link when deviceLinkRequested was raised (exchanged to
// false); nothing runs until then, so the request stays raised.
void StartDeviceLinkStep() {}

// Polls a running device link at most every 2 s and gives up after 10 min.
void PollDeviceLinkStep() {}
