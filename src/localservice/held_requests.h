// Requests the service holds on purpose (long polls, replies a fault rule
// delays or trickles) end at once when the service stops, so stopping never
// waits for them.
#pragma once

#include "localservice/state.h"

// Marks the service as stopping and wakes every held request. Takes
// stateMutex.
void ReleaseHeldRequests(ServiceState& state);

// Waits `ms` milliseconds, or less when the service stops; false when it
// stops. Takes stateMutex.
bool PauseUnlessStopping(ServiceState& state, int ms);

// A fault rule's delay: `ms` milliseconds, or less when the service stops or
// a test releases the delays running (ReleaseFaultDelays); false when it
// stops. Takes stateMutex.
bool PauseForFault(ServiceState& state, int ms);

// Ends every fault delay running now; later ones wait their whole time.
// Takes stateMutex.
void ReleaseFaultDelays(ServiceState& state);
